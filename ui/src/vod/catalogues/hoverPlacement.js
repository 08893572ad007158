// Where the hover card stands beside a card, in page units (screen pixels
// divided by the page zoom).
export const HOVER_WIDTH = 320;
export const HOVER_GAP = 12;
export const SIDE_MARGIN = 16;
export const EDGE_MARGIN = 12;
export const WINDOW_INSET = 24;
export const MOUSE_OFFSET = 20;

/**
 * `card` is the card's rectangle {left, top, right, bottom}, `mouseY` the
 * pointer's height (or null), `view` the window's {width, height}, `height`
 * the card's expected height, all in screen pixels; `zoom` the page zoom.
 * Gives {left, top, maxHeight, side, slide} in page units.
 */
export function placeHoverCard({ card, mouseY = null, view, height = 0, zoom = 1 }) {
  const z = zoom > 0 ? zoom : 1;
  const rect = { left: card.left / z, top: card.top / z, right: card.right / z, bottom: card.bottom / z };
  const width = view.width / z;
  const viewHeight = view.height / z;
  const upper = (rect.top + rect.bottom) / 2 < viewHeight / 2;

  const rightSide = rect.right + HOVER_GAP;
  const leftSide = rect.left - HOVER_GAP - HOVER_WIDTH;
  let side = (rect.left + rect.right) / 2 < width / 2 ? 'right' : 'left';
  if (side === 'right' && rightSide + HOVER_WIDTH > width - SIDE_MARGIN) side = 'left';
  else if (side === 'left' && leftSide < SIDE_MARGIN) side = 'right';
  let left = side === 'right' ? rightSide : leftSide;
  left = Math.max(SIDE_MARGIN, Math.min(left, width - SIDE_MARGIN - HOVER_WIDTH));

  const maxHeight = Math.max(0, viewHeight - 2 * WINDOW_INSET);
  const shown = Math.min(height / z || 0, maxHeight);
  const anchor = mouseY !== null && mouseY !== undefined ? mouseY / z : (upper ? rect.top : rect.bottom - shown);
  let top = anchor - MOUSE_OFFSET;
  top = Math.min(top, viewHeight - EDGE_MARGIN - shown);
  top = Math.max(EDGE_MARGIN, top);
  return { left, top, maxHeight, side, slide: upper ? 'down' : 'up' };
}
