export const PREVIEW_HEIGHT_KEY = 'sportsPreviewHeight';
export const DEFAULT_PREVIEW_HEIGHT = 400;
export const MIN_PREVIEW_HEIGHT = 150;
const WINDOW_MARGIN = 100;

/** The height kept between 150 px and the window's height less 100 px. */
export function clampPreviewHeight(height, windowHeight) {
  return Math.max(MIN_PREVIEW_HEIGHT, Math.min(height, windowHeight - WINDOW_MARGIN));
}

export function readPreviewHeight(storage = globalThis.localStorage) {
  try {
    const value = Number.parseFloat(storage?.getItem(PREVIEW_HEIGHT_KEY));
    return Number.isFinite(value) && value > 0 ? value : DEFAULT_PREVIEW_HEIGHT;
  } catch {
    return DEFAULT_PREVIEW_HEIGHT;
  }
}

export function storePreviewHeight(height, storage = globalThis.localStorage) {
  try {
    storage?.setItem(PREVIEW_HEIGHT_KEY, String(height));
  } catch {
    // a full or missing storage keeps the height for this visit only
  }
}
