import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../settings/store.js';
import { appZoom } from '../theme/zoom.js';
import { bottomBarHeight, pipResize, visibleSlotIds } from './layouts.js';
import { CellControls } from './CellChrome.jsx';
import HlsViewerCell from './HlsViewerCell.jsx';
import CanvasViewerCell from './CanvasViewerCell.jsx';
import SlotPositioner from './SlotPositioner.jsx';
import './multiview.css';

const CONTAINER_CLASS = { '2x2': 'layout-2x2-cells', sbs: 'layout-sbs-cells', bigbottom: 'layout-bigbottom-cells' };

function SlotPlaceholder({ slot }) {
  const { t } = useTranslation('multiview');
  return (
    <div id={`multiview-slot-container-${slot.id}`} className="multiview-cell-container hls-cell-container">
      {!slot.active && (
        <div className="mv-empty">
          <span className="mv-empty-icon" aria-hidden="true">▦</span>
          <span className="mv-empty-title">{t('viewer', { slot: slot.id })}</span>
          <span className="mv-empty-hint">{t('sendHint')}</span>
        </div>
      )}
    </div>
  );
}

function MainPlaceholder({ layout, main }) {
  const { t } = useTranslation('multiview');
  const maxVolume = useSettingsStore((state) => Number(state.subtitleSettings?.audioMaxVolume) || 100);
  return (
    <div className={`layout-mpv-placeholder layout-${layout}-mpv`}>
      <CellControls
        slotLabel="1"
        name={main.mainChannelName || t('mainPlayer')}
        muted={Boolean(main.mainMuted)}
        volume={Number(main.mainVolume ?? 100)}
        maxVolume={maxVolume}
        paused={main.mainPlaying === false}
        aspect={main.mainAspectRatio ?? 'fit'}
        onToggleMute={() => main.onMainToggleMute?.()}
        onVolume={(value) => main.onMainSetVolume?.(value)}
        onTogglePause={() => main.onMainTogglePlayPause?.()}
        onAspect={(value) => main.onMainSetAspectRatio?.(value)}
        onReload={() => main.onMainReload?.()}
        onStop={() => main.onMainStop?.()}
      />
    </div>
  );
}

/** The floating viewer: dragged by its body, grown to the left and down by its handle. */
function PipOverlay({ slot, onStop, onSwitchLayout, onReposition }) {
  const { t } = useTranslation('multiview');
  const overlayRef = useRef(null);
  const drag = (event, resize) => {
    if (event.button !== 0) return;
    if (!resize && event.target.closest('button, input, .mv-controls')) return;
    const node = overlayRef.current;
    if (!node) return;
    event.preventDefault();
    event.stopPropagation();
    const zoom = appZoom();
    const start = { x: event.clientX, y: event.clientY, left: node.offsetLeft, top: node.offsetTop,
      width: node.offsetWidth, height: node.offsetHeight };
    const onMove = (move) => {
      if (resize) {
        const next = pipResize({ startWidth: start.width, startHeight: start.height, startLeft: start.left,
          deltaX: move.clientX - start.x, deltaY: move.clientY - start.y, zoom });
        Object.assign(node.style, { width: `${next.width}px`, height: `${next.height}px`, left: `${next.left}px`,
          top: `${start.top}px`, right: 'auto', bottom: 'auto' });
      } else {
        Object.assign(node.style, { left: `${start.left + (move.clientX - start.x) / zoom}px`,
          top: `${start.top + (move.clientY - start.y) / zoom}px`, right: 'auto', bottom: 'auto' });
      }
      onReposition?.();
    };
    const onUp = () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
  };
  return (
    // A press on the overlay's body moves it.
    <div ref={overlayRef} className="layout-pip-overlay" onMouseDown={(event) => drag(event, false)} role="presentation">
      <div className="layout-pip-header">
        <button
          type="button"
          className="mv-control layout-pip-close"
          title={t('closePip')}
          onClick={() => {
            const wasActive = slot.active;
            onStop?.(slot.id);
            if (!wasActive) onSwitchLayout?.('main');
          }}
        >
          ×
        </button>
        <span className="layout-pip-resize" title={t('dragResize')} onMouseDown={(event) => drag(event, true)} role="presentation" />
      </div>
      <SlotPlaceholder slot={slot} />
    </div>
  );
}

/** Keeps the main player on its placeholder while the layer owns the video. */
function usePlaceMain({ layout, owns, syncMpvGeometry }) {
  useEffect(() => {
    if (!owns || layout === 'main' || !syncMpvGeometry) return undefined;
    const frames = new Set();
    const nextFrame = (step) => {
      const id = requestAnimationFrame(() => {
        frames.delete(id);
        step();
      });
      frames.add(id);
    };
    const place = () => syncMpvGeometry(layout);
    const element = document.querySelector('.layout-mpv-placeholder');
    let pending = false;
    const observer = typeof ResizeObserver === 'undefined' || !element ? null : new ResizeObserver(() => {
      if (pending) return;
      pending = true;
      nextFrame(() => {
        pending = false;
        place();
      });
    });
    if (element) observer?.observe(element);
    window.addEventListener('resize', place);
    place();
    nextFrame(() => nextFrame(place));
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', place);
      for (const id of frames) cancelAnimationFrame(id);
    };
  }, [layout, owns, syncMpvGeometry]);
}

/**
 * The multiview layouts: the main player's placeholder with its controls,
 * a placeholder per viewer, and the viewers laid over the placeholders of the
 * view that shows them.
 */
export default function MultiviewLayer({
  layout = 'main', slots = [], engineMode = 'hls', hidden = false, activeView = 'none', syncMpvGeometry,
  onSwapWithMain, onStop, onReload, onReposition, onSwitchLayout, onViewerRect, ...main
}) {
  const withSource = useSettingsStore((state) => state.includeSourceInSearch === true);
  const [windowWidth, setWindowWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => setWindowWidth(window.innerWidth);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  const concealed = hidden || activeView !== 'none';
  usePlaceMain({ layout, owns: !concealed, syncMpvGeometry });
  if (layout === 'main') return null;

  const shown = visibleSlotIds(layout);
  const slotOf = (id) => slots.find((slot) => slot.id === id) ?? { id, active: false };
  const visible = shown.map(slotOf);
  const cellHidden = hidden || !['none', 'guide', 'sports'].includes(activeView);
  const containerProps = { 'data-engine': engineMode, hidden: concealed };

  let container;
  if (layout === 'pip') {
    container = (
      <div className="layout-pip-cells" {...containerProps}>
        <PipOverlay slot={visible[0]} onStop={onStop} onSwitchLayout={onSwitchLayout} onReposition={onReposition} />
      </div>
    );
  } else if (layout === 'bigbottom') {
    container = (
      <div
        className={CONTAINER_CLASS.bigbottom}
        style={{ gridTemplateRows: `1fr ${bottomBarHeight(windowWidth)}px` }}
        {...containerProps}
      >
        <MainPlaceholder layout={layout} main={main} />
        <div className="layout-bottom-bar">
          {visible.map((slot) => <SlotPlaceholder key={slot.id} slot={slot} />)}
        </div>
      </div>
    );
  } else {
    container = (
      <div className={CONTAINER_CLASS[layout]} {...containerProps}>
        <MainPlaceholder layout={layout} main={main} />
        {visible.map((slot) => <SlotPlaceholder key={slot.id} slot={slot} />)}
      </div>
    );
  }

  return (
    <>
      {container}
      {visible.map((slot) => (
        <SlotPositioner key={`${engineMode}-${slot.id}`} slotId={slot.id} active={Boolean(slot.active)} activeView={activeView}
          onPlaced={onViewerRect}>
          {engineMode === 'mpv_canvas' ? (
            <CanvasViewerCell slot={slot} hidden={cellHidden} withSource={withSource} onSwap={onSwapWithMain}
              onStop={onStop} onReload={onReload} />
          ) : (
            <HlsViewerCell slot={slot} withSource={withSource} onSwap={onSwapWithMain} onStop={onStop} onReload={onReload} />
          )}
        </SlotPositioner>
      ))}
    </>
  );
}
