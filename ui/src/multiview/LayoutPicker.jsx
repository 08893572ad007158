import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { LAYOUTS } from './layouts.js';
import './multiview.css';

// A miniature of each layout: cells as [left, top, width, height] in percent.
const PREVIEWS = Object.freeze({
  main: [[0, 0, 100, 100]],
  pip: [[0, 0, 100, 100], [62, 58, 34, 36]],
  sbs: [[0, 22, 49, 56], [51, 22, 49, 56]],
  bigbottom: [[0, 0, 100, 70], [0, 72, 32, 28], [34, 72, 32, 28], [68, 72, 32, 28]],
  '2x2': [[0, 0, 49, 49], [51, 0, 49, 49], [0, 51, 49, 49], [51, 51, 49, 49]],
});

function LayoutPreview({ layout }) {
  return (
    <span className="mv-layout-preview" aria-hidden="true">
      {PREVIEWS[layout].map(([left, top, width, height], index) => (
        <span
          key={`${left}-${top}`}
          className={index === 0 ? 'is-main' : ''}
          style={{ left: `${left}%`, top: `${top}%`, width: `${width}%`, height: `${height}%` }}
        />
      ))}
    </span>
  );
}

/** The title bar's layout button and its drop-down of engines and layouts. */
export default function LayoutPicker({ currentLayout = 'main', onSelect, engineMode = 'hls', onEngineChange, onOpenChange }) {
  const { t } = useTranslation('multiview');
  const [open, setOpen] = useState(false);
  const rootRef = useRef(null);
  const openChange = useRef(onOpenChange);
  openChange.current = onOpenChange;
  const toggle = (next) => {
    setOpen(next);
    openChange.current?.(next);
  };
  useEffect(() => {
    if (!open) return undefined;
    const onPress = (event) => {
      if (!rootRef.current?.contains(event.target)) toggle(false);
    };
    document.addEventListener('mousedown', onPress, true);
    return () => document.removeEventListener('mousedown', onPress, true);
  }, [open]);
  const engines = [
    { mode: 'mpv_canvas', label: t('engineMpv'), title: t('engineMpvTitle') },
    { mode: 'hls', label: t('engineHls'), title: t('engineHlsTitle') },
  ];
  return (
    <div className="mv-layout-picker" ref={rootRef}>
      <button
        type="button"
        className={`titlebar-icon-btn mv-layout-button${currentLayout !== 'main' ? ' active' : ''}`}
        title={t('layoutTitle', { layout: t(`layouts.${currentLayout}.label`) })}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => toggle(!open)}
      >
        <LayoutPreview layout={currentLayout} />
      </button>
      {open && (
        <div className="mv-layout-dropdown" role="menu">
          <div className="mv-layout-header">{t('viewLayout')}</div>
          <div className="mv-engine-row">
            <span>{t('viewerEngine')}</span>
            <div className="mv-engine-pills">
              {engines.map((engine) => (
                <button
                  key={engine.mode}
                  type="button"
                  className={`mv-engine-pill${engineMode === engine.mode ? ' is-current' : ''}`}
                  title={engine.title}
                  aria-pressed={engineMode === engine.mode}
                  onClick={() => onEngineChange?.(engine.mode)}
                >
                  {engine.label}
                </button>
              ))}
            </div>
          </div>
          {LAYOUTS.map((layout) => (
            <button
              key={layout}
              type="button"
              role="menuitemradio"
              aria-checked={layout === currentLayout}
              className={`mv-layout-option${layout === currentLayout ? ' is-current' : ''}`}
              onClick={() => {
                toggle(false);
                onSelect?.(layout);
              }}
            >
              <LayoutPreview layout={layout} />
              <span className="mv-layout-text">
                <span className="mv-layout-label">{t(`layouts.${layout}.label`)}</span>
                <span className="mv-layout-description">{t(`layouts.${layout}.description`)}</span>
              </span>
              {layout === currentLayout && <span className="mv-layout-check" aria-hidden="true">✓</span>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
