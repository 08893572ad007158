export { appZoom } from '../theme/zoom.js';

// The backdrop is cut open where video shows through: the guide's or the
// sports view's preview and every shown multiview viewer.
export const PREVIEW_CORNER_PX = 20;

const round = (value) => Math.round(value * 100) / 100;
const usable = (rect) => Boolean(rect) && rect.width > 0 && rect.height > 0;

function holePath(rect, factor) {
  const x = round((rect.x ?? rect.left) / factor);
  const y = round((rect.y ?? rect.top) / factor);
  const w = round(rect.width / factor);
  const h = round(rect.height / factor);
  const r = Math.min(PREVIEW_CORNER_PX, w / 2, h / 2);
  const path = [
    `M${round(x + r)} ${y}`, `H${round(x + w - r)}`, `A${r} ${r} 0 0 1 ${round(x + w)} ${round(y + r)}`,
    `V${round(y + h - r)}`, `A${r} ${r} 0 0 1 ${round(x + w - r)} ${round(y + h)}`,
    `H${round(x + r)}`, `A${r} ${r} 0 0 1 ${x} ${round(y + h - r)}`,
    `V${round(y + r)}`, `A${r} ${r} 0 0 1 ${round(x + r)} ${y}`, 'Z',
  ].join(' ');
  return { path, right: x + w, bottom: y + h };
}

/**
 * A CSS clip path covering the window but rounded rectangles (one, or a list;
 * each {x, y} or {left, top} with width and height, page pixels, divided by
 * the page zoom first); null without a usable rectangle.
 */
export function backdropClipPath(rects, zoom, viewport) {
  const factor = Number(zoom) > 0 ? Number(zoom) : 1;
  const list = (Array.isArray(rects) ? rects : [rects]).filter(usable);
  if (list.length === 0) return null;
  const holes = list.map((rect) => holePath(rect, factor));
  const outerW = round(Math.max(viewport.width / factor, ...holes.map((hole) => hole.right)));
  const outerH = round(Math.max(viewport.height / factor, ...holes.map((hole) => hole.bottom)));
  return `path(evenodd, "M0 0 H${outerW} V${outerH} H0 Z ${holes.map((hole) => hole.path).join(' ')}")`;
}
