import { useTranslation } from 'react-i18next';

export const COLUMN_KEY = 'epgChannelColumnWidth';
export const DEFAULT_COLUMN_WIDTH = 264;
const MIN = 180;
const MAX = 500;

export const clampColumnWidth = (width) => Math.min(MAX, Math.max(MIN, width));

function setColumnWidth(width) {
  document.documentElement.style.setProperty('--epg-channel-column-width', `${width}px`);
}

function currentColumnWidth() {
  const value = Number.parseInt(document.documentElement.style.getPropertyValue('--epg-channel-column-width'), 10);
  return Number.isFinite(value) ? value : DEFAULT_COLUMN_WIDTH;
}

/** Applies the stored channel column width (integer pixels) to the page. */
export function restoreColumnWidth() {
  const stored = Number.parseInt(localStorage.getItem(COLUMN_KEY) ?? '', 10);
  setColumnWidth(Number.isFinite(stored) ? clampColumnWidth(stored) : DEFAULT_COLUMN_WIDTH);
}

/** Drag handle of the channel column; right-click resets it. */
export default function ChannelColumnResizer({ onResized }) {
  const { t } = useTranslation('epg');
  const onPointerDown = (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const startX = event.clientX;
    const startWidth = currentColumnWidth();
    const move = (e) => setColumnWidth(clampColumnWidth(startWidth + e.clientX - startX));
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      localStorage.setItem(COLUMN_KEY, String(currentColumnWidth()));
      onResized?.();
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };
  return (
    <div
      className="epg-channel-resizer"
      title={t('resizeChannelColumn')}
      onPointerDown={onPointerDown}
      onContextMenu={(event) => {
        event.preventDefault();
        setColumnWidth(DEFAULT_COLUMN_WIDTH);
        localStorage.setItem(COLUMN_KEY, String(DEFAULT_COLUMN_WIDTH));
        onResized?.();
      }}
    />
  );
}
