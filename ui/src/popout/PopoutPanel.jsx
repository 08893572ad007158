import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../settings/store.js';
import { LineIcon } from '../kit/icons.jsx';
import './popoutPanel.css';

export const PANEL_FADE_MS = 2000;
// The panel stays this far inside the window when dragged.
export const PANEL_MARGIN = 10;

const ICONS = {
  play: 'M7 5l12 7-12 7z',
  stop: 'M6 6h12v12H6z',
  fullscreen: 'M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5',
  pin: 'M9 4h6l-1 5 3 3H7l3-3zM12 12v8',
  close: 'M6 6l12 12M18 6L6 18',
  volume: 'M4 9h4l5-4v14l-5-4H4zM16 9a4 4 0 0 1 0 6M18.5 6.5a8 8 0 0 1 0 11',
  muted: 'M4 9h4l5-4v14l-5-4H4zM17 9l5 6M22 9l-5 6',
};

/** What the pop-out shows, by name. */
export function popoutTitle(content) {
  if (content?.type === 'channel') return content.channel?.alias || content.channel?.name || '';
  if (content?.type === 'vod') return content.info?.title ?? '';
  return '';
}

/** A dragged panel's corner, kept inside the window. */
export function keepInside({ left, top }, size, area) {
  const clamp = (value, low, high) => Math.min(Math.max(value, low), Math.max(low, high));
  return {
    left: clamp(left, PANEL_MARGIN, area.width - size.width - PANEL_MARGIN),
    top: clamp(top, PANEL_MARGIN, area.height - size.height - PANEL_MARGIN),
  };
}

function PanelButton({ label, icon, active = false, onClick }) {
  return (
    <button type="button" className={`popout-panel-button${active ? ' active' : ''}`} title={label} aria-label={label} onClick={onClick}>
      <LineIcon d={ICONS[icon]} size={16} />
    </button>
  );
}

/**
 * The floating panel that steers the open pop-out player. It fades after a
 * while without activity (never under the pointer), shows again on activity
 * and can be dragged by its empty space.
 */
export default function PopoutPanel({ popout }) {
  const { t } = useTranslation('player');
  const onTop = useSettingsStore((s) => s.popoutAlwaysOnTop === true);
  const [muted, setMuted] = useState(false);
  const [volume, setVolume] = useState(100);
  const [shown, setShown] = useState(true);
  const [place, setPlace] = useState(null);
  const panelRef = useRef(null);
  const pointerInside = useRef(false);
  const fadeTimer = useRef(null);

  const fadeLater = () => {
    clearTimeout(fadeTimer.current);
    fadeTimer.current = setTimeout(() => {
      if (!pointerInside.current) setShown(false);
    }, PANEL_FADE_MS);
  };
  const fadeRef = useRef(fadeLater);
  fadeRef.current = fadeLater;

  useEffect(() => {
    const wake = () => {
      setShown(true);
      fadeRef.current();
    };
    wake();
    window.addEventListener('mousemove', wake);
    window.addEventListener('kemra:spatial-activity', wake);
    return () => {
      clearTimeout(fadeTimer.current);
      window.removeEventListener('mousemove', wake);
      window.removeEventListener('kemra:spatial-activity', wake);
    };
  }, []);

  const startDrag = (event) => {
    if (event.button !== 0 || event.target.closest('button, input, svg')) return;
    const panel = panelRef.current;
    if (!panel) return;
    event.preventDefault();
    const rect = panel.getBoundingClientRect();
    const grab = { x: event.clientX - rect.left, y: event.clientY - rect.top };
    const size = { width: rect.width, height: rect.height };
    const move = (moved) => setPlace(keepInside(
      { left: moved.clientX - grab.x, top: moved.clientY - grab.y }, size,
      { width: window.innerWidth, height: window.innerHeight },
    ));
    const stop = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', stop);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', stop);
  };

  const toggleOnTop = () => {
    const next = !onTop;
    useSettingsStore.getState().setPopoutAlwaysOnTop(next);
    popout.setAlwaysOnTop?.(next);
  };
  const toggleMute = () => {
    setMuted(!muted);
    popout.setPopoutMuted?.(!muted);
  };
  const changeVolume = (event) => {
    const value = Number.parseInt(event.target.value, 10);
    if (!Number.isFinite(value)) return;
    setVolume(value);
    popout.setPopoutVolume?.(value);
  };

  return (
    <div
      ref={panelRef}
      className={`popout-panel${shown ? '' : ' faded'}`}
      role="region"
      aria-label={t('popoutPanel')}
      style={place ? { left: place.left, top: place.top, right: 'auto', bottom: 'auto' } : undefined}
      onMouseDown={startDrag}
      onMouseEnter={() => { pointerInside.current = true; setShown(true); }}
      onMouseLeave={() => { pointerInside.current = false; fadeLater(); }}
    >
      <div className="popout-panel-title">{popoutTitle(popout.content) || t('popoutActive')}</div>
      <div className="popout-panel-row">
        <PanelButton label={t('popoutPlayPause')} icon="play" onClick={() => popout.togglePause?.()} />
        <PanelButton label={t('popoutStop')} icon="stop" onClick={() => popout.stopPlayback?.()} />
        <PanelButton label={t('popoutFullscreen')} icon="fullscreen" onClick={() => popout.toggleFullscreen?.()} />
        <PanelButton label={onTop ? t('popoutDisableOnTop') : t('popoutEnableOnTop')} icon="pin" active={onTop} onClick={toggleOnTop} />
        <PanelButton label={t('popoutClose')} icon="close" onClick={() => popout.closePopout?.()} />
      </div>
      <div className="popout-panel-row">
        <PanelButton label={muted ? t('unmute') : t('mute')} icon={muted ? 'muted' : 'volume'} onClick={toggleMute} />
        <input className="popout-panel-volume" type="range" min={0} max={100} value={volume} aria-label={t('volume')} onChange={changeVolume} />
      </div>
    </div>
  );
}
