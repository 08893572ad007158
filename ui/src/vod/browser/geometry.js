// Poster sizes and the grid's geometry: card sizes per poster width, how many
// columns fit, and the letters of the alphabet rail.

export const BROWSE_POSTER_PRESETS = Object.freeze([
  ['XS', 100], ['S', 120], ['M', 140], ['L', 160], ['XL', 180], ['2XL', 200], ['3XL', 240],
]);
/** The slider's presets on pages that bring none of their own. */
export const DEFAULT_POSTER_PRESETS = Object.freeze([
  ['XS', 100], ['S', 120], ['M', 150], ['L', 180], ['XL', 210], ['2XL', 240], ['3XL', 270],
]);
export const DEFAULT_POSTER_SIZE = 160;
export const GRID_GAP = 4;

/** A stored browse poster width, or the default when it is not a preset. */
export function browsePosterSize(stored) {
  const value = Number(stored);
  return BROWSE_POSTER_PRESETS.some(([, width]) => width === value) ? value : DEFAULT_POSTER_SIZE;
}

/** The index of the preset nearest to a width (the first of two equally near). */
export function nearestPresetIndex(presets, width) {
  let best = 0;
  presets.forEach(([, size], index) => {
    if (Math.abs(size - width) < Math.abs(presets[best][1] - width)) best = index;
  });
  return best;
}

/** Card measures for a poster width. */
export function cardGeometry(width) {
  const posterHeight = Math.round(1.5 * width);
  let infoHeight = 30;
  if (width >= 180) infoHeight = 36;
  else if (width >= 140) infoHeight = 32;
  const cardHeight = posterHeight + infoHeight + 4;
  let size = 'medium';
  if (width <= 120) size = 'small';
  else if (width >= 180) size = 'large';
  return { posterHeight, infoHeight, cardHeight, cellWidth: width + GRID_GAP, cellHeight: cardHeight + GRID_GAP, size };
}

/** Columns of cells of `cellWidth` with `gap` between them in `width`; at least one. */
export const gridColumns = (width, cellWidth, gap = 0) => Math.max(1, Math.floor((width + gap) / (cellWidth + gap)));

/** The grid's width before it is measured: the window less the sidebar's room. */
export const initialGridWidth = (windowWidth) => Math.max(300, windowWidth - 300);

export const RAIL_LETTERS = ['#', ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'];

/** The rail letter of a name: its first letter A–Z (any case), else "#". */
export function railLetter(name) {
  const first = String(name ?? '').trim().charAt(0).toUpperCase();
  return first >= 'A' && first <= 'Z' ? first : '#';
}

/** Letter -> index of the first item under it. */
export function firstIndexByLetter(items, nameOf) {
  const first = new Map();
  items.forEach((item, index) => {
    const letter = railLetter(nameOf(item));
    if (!first.has(letter)) first.set(letter, index);
  });
  return first;
}

/** A count as the rail shows it: as it is below 1,000, "1.5k" below 10,000, else "12k". */
export function compactCount(count) {
  if (count < 1000) return String(count);
  if (count < 10000) return `${(count / 1000).toFixed(1).replace(/\.0$/, '')}k`;
  return `${Math.round(count / 1000)}k`;
}
