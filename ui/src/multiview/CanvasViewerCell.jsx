import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke as shellInvoke } from '../shell/core.js';
import { physicalRect, shownName } from './layouts.js';
import { CellControls, CellMenu, useCellAudio } from './CellChrome.jsx';

export const RESIZE_DEBOUNCE_MS = 50;

// Player properties of each picture shape on a native viewer.
const ASPECT_PROPERTIES = Object.freeze({
  fit: [['video-aspect-override', '-1'], ['panscan', 0], ['keepaspect', true]],
  fill: [['video-aspect-override', '-1'], ['panscan', 1], ['keepaspect', true]],
  stretch: [['video-aspect-override', '-1'], ['panscan', 0], ['keepaspect', false]],
  '16:9': [['video-aspect-override', '16:9'], ['panscan', 0], ['keepaspect', true]],
  '4:3': [['video-aspect-override', '4:3'], ['panscan', 0], ['keepaspect', true]],
});

const quietly = (work) => {
  try {
    Promise.resolve(work()).catch(() => undefined);
  } catch {
    // a viewer's native call never fails the page
  }
};

/**
 * A viewer drawn by a native player in the window under the page: the cell is
 * transparent and tells the player its rectangle in physical pixels whenever
 * it changes. A hidden layer stops the player.
 */
export default function CanvasViewerCell({ slot, hidden = false, withSource = false, onSwap, onStop, onReload, invoke = shellInvoke }) {
  const { t } = useTranslation('multiview');
  const rootRef = useRef(null);
  const [paused, setPaused] = useState(false);
  const [aspect, setAspect] = useState('fit');
  const [menu, setMenu] = useState(null);
  const slotId = slot.id;
  const call = (cmd, args) => quietly(() => invoke(cmd, args));
  const setProperty = (property, value) => call('multiview_canvas_set_property', { slotId, property, value });
  const audio = useCellAudio(({ muted, volume }) => {
    if (muted !== undefined) setProperty('mute', muted);
    if (volume !== undefined) setProperty('volume', volume);
  });
  const { reset: resetAudio } = audio;
  const url = slot.active && !hidden ? slot.channelUrl : null;

  useEffect(() => {
    const element = rootRef.current;
    if (!url || !element) {
      quietly(() => invoke('multiview_canvas_stop', { slotId }));
      return undefined;
    }
    resetAudio();
    setPaused(false);
    setAspect('fit');
    let started = false;
    let lastKey = '';
    let timer = null;
    const measure = () => {
      const rect = physicalRect(element.getBoundingClientRect(), window.devicePixelRatio || 1);
      if (!(rect.width > 0 && rect.height > 0)) return;
      const key = `${rect.x}|${rect.y}|${rect.width}|${rect.height}`;
      if (key === lastKey) return;
      lastKey = key;
      if (started) {
        quietly(() => invoke('multiview_canvas_resize', { slotId, ...rect }));
        return;
      }
      started = true;
      quietly(async () => {
        await invoke('multiview_canvas_start', { slotId, url, ...rect });
        await invoke('multiview_canvas_set_property', { slotId, property: 'mute', value: true });
        await invoke('multiview_canvas_set_property', { slotId, property: 'volume', value: 100 });
      });
    };
    const schedule = () => {
      clearTimeout(timer);
      timer = setTimeout(measure, RESIZE_DEBOUNCE_MS);
    };
    measure();
    const resizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule);
    resizes?.observe(element);
    // The slot positioner moves the wrapper by its style; a move alone changes no size.
    const moves = typeof MutationObserver === 'undefined' ? null : new MutationObserver(schedule);
    if (element.parentElement) moves?.observe(element.parentElement, { attributes: true, attributeFilter: ['style'] });
    window.addEventListener('resize', schedule);
    return () => {
      clearTimeout(timer);
      resizes?.disconnect();
      moves?.disconnect();
      window.removeEventListener('resize', schedule);
      quietly(() => invoke('multiview_canvas_stop', { slotId }));
    };
  }, [url, slotId, invoke, resetAudio]);

  const name = shownName(slot, withSource, 'mpv_canvas');
  const setPlaying = (playing) => {
    setPaused(!playing);
    setProperty('pause', !playing);
  };
  const chooseAspect = (choice) => {
    setAspect(choice);
    for (const [property, value] of ASPECT_PROPERTIES[choice] ?? ASPECT_PROPERTIES.fit) setProperty(property, value);
  };

  return (
    <div
      ref={rootRef}
      className={`mv-cell mv-canvas-cell${url ? ' is-active' : ''}`}
      title={url ? t('clickToSwapTitle', { name }) : undefined}
      onClick={() => url && onSwap?.(slotId)}
      onContextMenu={(event) => {
        if (!url) return;
        event.preventDefault();
        setMenu({ x: event.clientX, y: event.clientY });
      }}
    >
      <div className="mv-overlay" id={`mpv-video-rect-${slotId}`}>
        {url && (
          <div className="mv-active-badge">
            <span className="mv-slot-number">{slotId}</span>
            <span className="mv-badge">{t('libmpvBadge')}</span>
            <span className="mv-badge-name">{name}</span>
          </div>
        )}
      </div>
      {url && (
        <CellControls
          slotLabel={slotId}
          name={name}
          muted={audio.muted}
          volume={audio.volume}
          paused={paused}
          aspect={aspect}
          onToggleMute={audio.toggleMute}
          onVolume={audio.changeVolume}
          onTogglePause={() => setPlaying(paused)}
          onAspect={chooseAspect}
          onReload={() => onReload?.(slotId)}
          onStop={() => onStop?.(slotId)}
        />
      )}
      {menu && (
        <CellMenu
          position={menu}
          name={slot.channelName}
          onPlay={() => setPlaying(true)}
          onPause={() => setPlaying(false)}
          onReload={() => onReload?.(slotId)}
          onStop={() => onStop?.(slotId)}
          onClose={() => setMenu(null)}
        />
      )}
    </div>
  );
}
