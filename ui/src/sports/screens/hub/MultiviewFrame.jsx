import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { VolumeControls } from '../../../player/index.js';
import { SportsIcon } from '../cards/TeamLogo.jsx';

const ASPECTS = ['fit', 'fill', 'stretch', '16:9', '4:3'];
const capitalised = (text) => text.charAt(0).toUpperCase() + text.slice(1);

/** The page zoom the preview rectangle is divided by (the --app-zoom variable, 1 when unset). */
export function pageZoom() {
  const value = Number.parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--app-zoom'));
  return Number.isFinite(value) && value > 0 ? value : 1;
}

/** The containers of a multiview layout, "bigbottom" drawn as "2x2". */
export function frameCells(layout) {
  if (layout === 'pip') return ['slot-2'];
  if (layout === 'sbs') return ['main', 'slot-2'];
  if (layout === '2x2' || layout === 'bigbottom') return ['main', 'slot-2', 'slot-3', 'slot-4'];
  return [];
}

function MainCellControls({ channelName, playing, muted, volume, maxVolume, aspectRatio, onAspectRatio, onTogglePlay, onToggleMute, onSetVolume, onReload, onStop }) {
  const { t } = useTranslation('sports');
  const [aspectOpen, setAspectOpen] = useState(false);
  return (
    <div className="sports-mv-controls" onClick={(e) => e.stopPropagation()} onDoubleClick={(e) => e.stopPropagation()}>
      <span className="sports-mv-slot">1</span>
      <span className="sports-mv-name">{channelName || t('hub.mainPlayer')}</span>
      <span className="sports-mv-volume" title={`${muted ? 0 : volume}%`}>
        <VolumeControls muted={muted} volume={muted ? 0 : volume} maxVolume={maxVolume} onMute={() => onToggleMute?.()} onVolume={(value) => onSetVolume?.(value)} />
      </span>
      <button type="button" title={playing ? t('hub.pause') : t('hub.play')} onClick={() => onTogglePlay?.()}>
        <SportsIcon name={playing ? 'pause' : 'play'} />
      </button>
      <span className="sports-mv-aspect">
        <button type="button" title={t('hub.aspectRatio')} aria-haspopup="menu" onClick={() => setAspectOpen((open) => !open)}>{capitalised(aspectRatio || 'fit')}</button>
        {aspectOpen && (
          <span className="sports-mv-aspect-menu" role="menu">
            {ASPECTS.map((mode) => (
              <button key={mode} type="button" role="menuitemradio" aria-checked={mode === aspectRatio} onClick={() => { setAspectOpen(false); onAspectRatio?.(mode); }}>
                {capitalised(mode)}
              </button>
            ))}
          </span>
        )}
      </span>
      <button type="button" title={t('hub.reloadStream')} onClick={() => onReload?.()}><SportsIcon name="refresh" /></button>
      <button type="button" title={t('hub.stop')} onClick={() => onStop?.()}><SportsIcon name="stop" /></button>
    </div>
  );
}

/**
 * The frame over the preview in a multiview layout: the main player's cell
 * with its controls and the containers the other players draw into.
 */
export function MultiviewFrame({ rect, layout, mainCellRef, ...controls }) {
  const cells = frameCells(layout);
  if (!rect || cells.length === 0) return null;
  const zoom = pageZoom();
  const shape = layout === 'bigbottom' ? '2x2' : layout;
  return (
    <div
      className={`sports-multiview-frame layout-${shape}`}
      style={{ left: rect.left / zoom, top: rect.top / zoom, width: rect.width / zoom, height: rect.height / zoom }}
    >
      {cells.map((cell) => (cell === 'main' ? (
        <div key={cell} ref={mainCellRef} className="sports-mv-cell main">
          <MainCellControls {...controls} />
        </div>
      ) : (
        <div key={cell} id={`sports-${cell.replace('slot', 'slot-container')}`} className="sports-mv-cell" />
      )))}
    </div>
  );
}
