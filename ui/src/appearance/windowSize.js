export const DEFAULT_WIDTH = 1920;
export const DEFAULT_HEIGHT = 1080;

/** A stored or typed size: a whole number, or the default when it does not parse (or is 0). */
export function sizeOr(value, fallback) {
  const number = Math.round(Number.parseInt(value, 10));
  return Number.isFinite(number) && number !== 0 ? number : fallback;
}

/** The window's inner size in logical pixels. */
export async function currentWindowSize(win) {
  const [size, scale] = await Promise.all([win.innerSize(), win.scaleFactor()]);
  const factor = Number(scale) > 0 ? Number(scale) : 1;
  return { width: Math.round(size.width / factor), height: Math.round(size.height / factor) };
}

/** The design a stored value shows as in the drop-down. */
export function shownDesign(value) {
  if (value === false || value === 'v1') return 'v1';
  return value === 'v3' ? 'v3' : 'v2';
}
