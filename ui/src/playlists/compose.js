// How a block of a custom playlist (or of a source edited in place) gets its
// channels: the channels of its own source and category, and the channels
// the user put into it by hand, which also fix the block's order once any
// exist.

import { selectPacked } from '../library/packedRows.js';

/** A channel that is not hidden: `enabled` null, or anything but 0, "0" and "false". */
export const visibleSql = (alias = '') => {
  const column = alias ? `${alias}.enabled` : 'enabled';
  return `(${column} IS NULL OR ${column} NOT IN (0, '0', 'false'))`;
};

export const isHidden = (row) => row?.enabled === false || row?.enabled === 0 || row?.enabled === '0'
  || row?.enabled === 'false';

export const LINK_PREFIX = 'link:';
export const CUSTOM_SOURCE = 'custom';

/** The block key of a link row. */
export const linkKey = (linkId) => `${LINK_PREFIX}${linkId}`;

const hasNumber = (value) => value !== null && value !== undefined && value !== '' && Number.isFinite(Number(value));

function byPresentNumber(field) {
  return (a, b) => {
    const x = hasNumber(a[field]);
    const y = hasNumber(b[field]);
    if (x && y) return Number(a[field]) - Number(b[field]);
    if (x) return -1;
    if (y) return 1;
    return 0;
  };
}

const byDisplayOrder = byPresentNumber('display_order');
const byProviderOrder = byPresentNumber('provider_order');
const nameCollator = new Intl.Collator();

/**
 * The channel order rule: `display_order` ascending, channels with one first;
 * then `provider_order` the same way; then the name in locale order.
 */
export function compareChannels(a, b) {
  return byDisplayOrder(a, b) || byProviderOrder(a, b) || nameCollator.compare(String(a.name ?? ''), String(b.name ?? ''));
}

const orderKey = (value) => (hasNumber(value) ? Number(value) : Infinity);

/**
 * The channels sorted by the order rule. The numbers are read once per
 * channel rather than once per comparison: a block can hold 100,000.
 */
export function sortByOrderRule(channels) {
  const keyed = channels.map((channel) => ({
    channel, display: orderKey(channel.display_order), provider: orderKey(channel.provider_order),
  }));
  keyed.sort((a, b) => {
    if (a.display !== b.display) return a.display < b.display ? -1 : 1;
    if (a.provider !== b.provider) return a.provider < b.provider ? -1 : 1;
    return nameCollator.compare(String(a.channel.name ?? ''), String(b.channel.name ?? ''));
  });
  return keyed.map(({ channel }) => channel);
}

/**
 * The pure half of composing: `categoryChannels` the block's own channels,
 * `manualRows` its hand-added rows in `display_order`, `manualChannels` the
 * library rows of hand-added streams. Answers [{channel, handAdded}]: the
 * channels with a manual row first in row order, then the others by the
 * order rule. `handAdded`: not one of the block's own channels.
 */
export function mergeBlockChannels(categoryChannels, manualRows, manualChannels) {
  if (manualRows.length === 0) {
    return sortByOrderRule(categoryChannels).map((channel) => ({ channel, handAdded: false }));
  }
  const own = new Map(categoryChannels.map((channel) => [String(channel.stream_id), channel]));
  const extra = new Map(manualChannels.map((channel) => [String(channel.stream_id), channel]));
  const placed = new Set();
  const first = [];
  for (const row of manualRows) {
    const id = String(row.stream_id);
    if (placed.has(id)) continue;
    const channel = own.get(id) ?? extra.get(id);
    if (!channel) continue;
    placed.add(id);
    first.push({ channel, handAdded: !own.has(id) });
  }
  const rest = sortByOrderRule(categoryChannels.filter((channel) => !placed.has(String(channel.stream_id))))
    .map((channel) => ({ channel, handAdded: false }));
  return [...first, ...rest];
}

const MANUAL_ROWS_SQL = 'SELECT stream_id, display_order FROM playlist_individual_channels '
  + 'WHERE playlist_id = ? AND parent_category_id = ? ORDER BY display_order, id';
const MANUAL_CHANNELS_SQL = 'SELECT c.* FROM channels c JOIN playlist_individual_channels p ON p.stream_id = c.stream_id '
  + 'WHERE p.playlist_id = ? AND p.parent_category_id = ?';

/**
 * The manual rows that order block `blockKey` of `ownerId`, with the owner
 * and parent they were read under: the block's own rows, or for a link
 * without any, the rows its source keeps for that category.
 */
export async function readManualRows(query, ownerId, blockKey) {
  const rows = await query(MANUAL_ROWS_SQL, [ownerId, blockKey]);
  if (rows.length > 0 || !String(blockKey).startsWith(LINK_PREFIX)) return { rows, owner: ownerId, parent: blockKey };
  const [link] = await query('SELECT source_id, category_id FROM playlist_category_links WHERE id = ?',
    [Number(String(blockKey).slice(LINK_PREFIX.length))]);
  if (!link) return { rows, owner: ownerId, parent: blockKey };
  const owner = String(link.source_id);
  const parent = String(link.category_id);
  return { rows: await query(MANUAL_ROWS_SQL, [owner, parent]), owner, parent };
}

/**
 * The channels of one block in order, as [{channel, handAdded}].
 * `query(sql, values)` reads the library; `categoryChannels` are the block's
 * own channels (none for a custom category).
 */
export async function composeBlock(query, ownerId, blockKey, categoryChannels) {
  return composeWithManualRows(query, await readManualRows(query, ownerId, blockKey), categoryChannels);
}

/**
 * `composeBlock` with the manual rows already read ({rows, owner, parent}
 * as readManualRows answers them); reads only the library rows of
 * hand-added channels the block's own list lacks.
 */
export async function composeWithManualRows(query, manual, categoryChannels) {
  if (manual.rows.length === 0) return mergeBlockChannels(categoryChannels, [], []);
  const own = new Set(categoryChannels.map((channel) => String(channel.stream_id)));
  const lacking = manual.rows.some((row) => !own.has(String(row.stream_id)));
  const manualChannels = lacking ? await query(MANUAL_CHANNELS_SQL, [manual.owner, manual.parent]) : [];
  return mergeBlockChannels(categoryChannels, manual.rows, manualChannels);
}

/** `composeBlock` as a plain channel list. */
export async function composeCategoryChannels(query, ownerId, blockKey, categoryChannels) {
  return (await composeBlock(query, ownerId, blockKey, categoryChannels)).map(({ channel }) => channel);
}

/**
 * The channels of a source's category, read through the category membership
 * table; hidden ones only with `includeHidden`. `columns` narrows the
 * columns read (of alias `c`); the order rule needs `stream_id`,
 * `display_order`, `provider_order` and `name`.
 */
export function readCategoryChannels(query, sourceId, categoryId, { includeHidden = false, columns = 'c.*' } = {}) {
  if (String(sourceId) === CUSTOM_SOURCE) return Promise.resolve([]);
  const hidden = includeHidden ? '' : ` AND ${visibleSql('c')}`;
  return query(
    `SELECT ${columns} FROM channel_categories cc JOIN channels c ON c.stream_id = cc.stream_id `
      + `WHERE cc.source_id = ? AND cc.category_id = ?${hidden}`,
    [String(sourceId), String(categoryId)],
  );
}

/**
 * `readCategoryChannels` for the given `fields` only, packed into one text
 * on the way (a category can hold many thousands of channels).
 */
export function readCategoryChannelFields(query, sourceId, categoryId, fields, { includeHidden = false } = {}) {
  if (String(sourceId) === CUSTOM_SOURCE) return Promise.resolve([]);
  const hidden = includeHidden ? '' : ` AND ${visibleSql('c')}`;
  return selectPacked(
    query,
    `SELECT ${fields.map((field) => `c.${field}`).join(', ')} FROM channel_categories cc JOIN channels c ON c.stream_id = cc.stream_id `
      + `WHERE cc.source_id = ? AND cc.category_id = ?${hidden}`,
    fields,
    [String(sourceId), String(categoryId)],
  );
}
