import { lazy, Suspense, useEffect, useRef, useState } from 'react';

// The editor loads with its first use; the guide does not need it to draw.
const EpgEditorModal = lazy(() => import('./EpgEditorModal.jsx'));

const CHANNEL_CELL = '.guide-channel-info[data-stream-id]';

/**
 * A right-click on a channel cell inside the container opens the EPG editor
 * for that channel; answers the editor element (or null) to render.
 */
export function useChannelEditorOnRightClick(containerRef, channels) {
  const [editing, setEditing] = useState(null);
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
      setEditing(channel);
    };
    container.addEventListener('contextmenu', onContextMenu);
    return () => container.removeEventListener('contextmenu', onContextMenu);
  }, [containerRef]);
  return editing
    ? <Suspense fallback={null}><EpgEditorModal channel={editing} onClose={() => setEditing(null)} /></Suspense>
    : null;
}
