import { createContext, useContext, useEffect, useRef, useState } from 'react';
import ChannelContextMenu from './ChannelContextMenu.jsx';

const CHANNEL_CELL = '.guide-channel-info[data-stream-id]';
const NO_SCOPE = Object.freeze({});

const ChannelMenuOptions = createContext(NO_SCOPE);

/**
 * What the channel menus below it may offer: the multiview `layout` and the
 * root's `sendToSlot`, `onPlayInPopout` and `onPlayExternal` (each optional),
 * and, for tests, the menu's `services`.
 */
export function ChannelMenuScope({ children, ...options }) {
  return <ChannelMenuOptions.Provider value={options}>{children}</ChannelMenuOptions.Provider>;
}

/**
 * A right-click on a channel cell inside the container opens the channel
 * menu for that row of `channels` at the pointer; answers the menu element
 * (or null) to render. `own` options go over those of the scope around.
 */
export function useChannelContextMenu(containerRef, channels, own) {
  const options = { ...useContext(ChannelMenuOptions), ...own };
  const [request, setRequest] = useState(null);
  const channelsRef = useRef(channels);
  channelsRef.current = channels;
  useEffect(() => {
    const container = containerRef.current;
    if (!container) return undefined;
    const onContextMenu = (event) => {
      const cell = event.target instanceof Element ? event.target.closest(CHANNEL_CELL) : null;
      if (!cell) return;
      const channel = channelsRef.current?.find((entry) => String(entry.stream_id) === cell.dataset.streamId);
      if (!channel) return;
      event.preventDefault();
      setRequest((current) => ({ channel, position: { x: event.clientX, y: event.clientY }, key: (current?.key ?? 0) + 1 }));
    };
    container.addEventListener('contextmenu', onContextMenu);
    return () => container.removeEventListener('contextmenu', onContextMenu);
  }, [containerRef]);
  if (!request) return null;
  return (
    <ChannelContextMenu key={request.key} channel={request.channel} position={request.position} {...options}
      onClose={() => setRequest(null)} />
  );
}
