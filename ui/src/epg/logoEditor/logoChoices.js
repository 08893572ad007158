// The logo editor's pure rules: which tiles a search and filter show, the
// filter counts, the changes a save sends and the window of the tile grid.

export const FILTERS = ['all', 'auto', 'light', 'dark', 'no-padding'];
export const TILE_WIDTH = 210;
export const TILE_GAP = 14;
export const OVERSCAN_ROWS = 2;

const backgroundOf = (map, id) => map[id] ?? 'auto';
const paddingOf = (map, id) => map[id] ?? null;
const isAuto = (background) => background !== 'light' && background !== 'dark';

function passes(filter, background, padding) {
  switch (filter) {
    case 'auto':
    case 'light':
    case 'dark':
      return background === filter;
    case 'no-padding':
      return padding === 'none';
    default:
      return true;
  }
}

/** The channels a search text and a filter show, in their order. */
export function shownChannels(channels, { search, filter, background, padding }) {
  const needle = String(search ?? '').trim().toLowerCase();
  return channels.filter((channel) => {
    const id = channel.stream_id;
    if (needle && !String(channel.name ?? '').toLowerCase().includes(needle)
      && !String(id).toLowerCase().includes(needle)) return false;
    return passes(filter, backgroundOf(background, id), paddingOf(padding, id));
  });
}

/** The filter tabs' counts, over every channel of the category. */
export function filterCounts(channels, { background, padding }) {
  const counts = { all: channels.length, auto: 0, light: 0, dark: 0, 'no-padding': 0 };
  for (const { stream_id: id } of channels) {
    const value = backgroundOf(background, id);
    if (isAuto(value)) counts.auto += 1;
    else counts[value] += 1;
    if (paddingOf(padding, id) === 'none') counts['no-padding'] += 1;
  }
  return counts;
}

/** One change per channel that differs from its saved choice, carrying only what differs. */
export function logoChanges(channels, current, saved) {
  const changes = [];
  for (const { stream_id: streamId } of channels) {
    const change = { streamId };
    const background = backgroundOf(current.background, streamId);
    const padding = paddingOf(current.padding, streamId);
    if (background !== backgroundOf(saved.background, streamId)) change.logoBackground = background;
    if (padding !== paddingOf(saved.padding, streamId)) change.logoPadding = padding;
    if (Object.keys(change).length > 1) changes.push(change);
  }
  return changes;
}

export const gridColumns = (width) => Math.max(1, Math.floor(((Number(width) || 0) + TILE_GAP) / (TILE_WIDTH + TILE_GAP)));

/**
 * The rows of the grid to draw: [firstRow, lastRow) and the rows left out
 * before and after them. Until a row has been measured only the first is drawn.
 */
export function gridWindow({ count, columns, rowHeight, scrollTop, height }) {
  const rows = Math.ceil(count / columns);
  if (!rowHeight) {
    const lastRow = Math.min(rows, 1);
    return { firstRow: 0, lastRow, before: 0, after: rows - lastRow };
  }
  const firstVisible = Math.max(0, Math.floor(scrollTop / rowHeight));
  const visibleRows = Math.ceil(height / rowHeight) + OVERSCAN_ROWS;
  const lastRow = Math.min(rows, firstVisible + visibleRows + OVERSCAN_ROWS);
  const firstRow = Math.min(Math.max(0, firstVisible - OVERSCAN_ROWS), lastRow);
  return { firstRow, lastRow, before: firstRow, after: rows - lastRow };
}
