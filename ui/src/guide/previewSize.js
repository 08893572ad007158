export const PREVIEW_WIDTH_KEY = 'guidePreviewWidth';
export const PREVIEW_HEIGHT_KEY = 'guidePreviewHeight';
export const DEFAULT_PREVIEW_WIDTH = 54;
export const RESET_PREVIEW_HEIGHT = 360;
const MIN_HEIGHT = 150;

export const defaultPreviewHeight = (windowHeight = 1080) => Math.min(360, Math.round(windowHeight * 0.35));

function stored(key, fallback) {
  const value = Number(localStorage.getItem(key));
  return localStorage.getItem(key) !== null && Number.isFinite(value) ? value : fallback;
}

export const readPreviewWidth = () => stored(PREVIEW_WIDTH_KEY, DEFAULT_PREVIEW_WIDTH);
export const readPreviewHeight = () => stored(PREVIEW_HEIGHT_KEY,
  defaultPreviewHeight(typeof window === 'undefined' ? 1080 : window.innerHeight));

/** Stacked layouts: start height plus the vertical movement, kept 150 px from either end of the panel. */
export function dragHeight(startHeight, dy, panelHeight) {
  return Math.min(Math.max(MIN_HEIGHT, panelHeight - MIN_HEIGHT), Math.max(MIN_HEIGHT, startHeight + dy));
}

/** Side by side: the horizontal movement (or the vertical one x 16/9 when larger) as percent of the panel, 20-80. */
export function dragWidth(startPercent, dx, dy, panelWidth) {
  const fromVertical = dy * (16 / 9);
  const movement = Math.abs(fromVertical) > Math.abs(dx) ? fromVertical : dx;
  const percent = startPercent + (panelWidth > 0 ? (movement / panelWidth) * 100 : 0);
  return Math.min(80, Math.max(20, percent));
}

/** Transparent overlay height in percent of the window from the pointer's y, 25-100. */
export function transparentHeight(windowHeight, pointerY) {
  return Math.min(100, Math.max(25, Math.round(((windowHeight - pointerY) / windowHeight) * 100)));
}
