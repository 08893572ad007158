// Library reads of the channel pickers and managers. Each takes `services`:
// `query(sql, values)` over the library and `readSources()` giving the source
// records (null when the bridge has none).

import { db } from '../library/index.js';
import { buildLikeCondition, parseCategoryIdList, readSources, sortChannels } from '../epg/index.js';

export const defaultServices = Object.freeze({
  query: (sql, values) => db.query(sql, values),
  readSources,
});

export const SEARCH_MIN_LENGTH = 3;
const DEFAULT_MAX_RESULTS = 1000;

const enabled = (alias) => `(${alias}.enabled IS NULL OR ${alias}.enabled NOT IN (0, '0', 'false'))`;
const FAVORITE = '(c.is_favorite = 1 OR c.is_favorite = true)';
const asList = (ids) => JSON.stringify([...ids].map(String));
const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
const categoryLabel = (category) => String(category.alias || category.category_name || category.category_id);
const hasOrder = (value) => value !== null && value !== undefined && value !== '';

function byOrderThenLabel(a, b) {
  const x = hasOrder(a.display_order);
  const y = hasOrder(b.display_order);
  if (x && y && Number(a.display_order) !== Number(b.display_order)) return Number(a.display_order) - Number(b.display_order);
  if (x !== y) return x ? -1 : 1;
  return collator.compare(categoryLabel(a), categoryLabel(b));
}

/** Every source record (enabled or not), or none when they cannot be read. */
export async function readAllSources(services) {
  try {
    return (await services.readSources()) ?? [];
  } catch {
    return [];
  }
}

/** The enabled sources in their own order, each with its enabled categories: [{ id, name, categories }]. */
export async function loadSourceTree(services) {
  const sources = (await readAllSources(services)).filter((source) => source?.enabled !== false);
  if (sources.length === 0) return [];
  const ids = sources.map((source) => String(source.id));
  const rows = await services.query(
    `SELECT category_id, source_id, category_name, alias, display_order FROM categories c
     WHERE c.source_id IN (SELECT value FROM json_each(?)) AND ${enabled('c')}`,
    [asList(ids)],
  );
  const bySource = new Map(ids.map((id) => [id, []]));
  for (const row of rows) bySource.get(String(row.source_id))?.push(row);
  return sources.map((source) => ({
    id: String(source.id),
    name: source.name || String(source.id),
    categories: bySource.get(String(source.id)).sort(byOrderThenLabel)
      .map((row) => ({ id: String(row.category_id), name: categoryLabel(row) })),
  }));
}

/** The enabled channels of one category of a source, in the order the guide lists them. */
export async function loadCategoryChannels(services, sourceId, categoryId) {
  const rows = await services.query(
    `SELECT c.* FROM channels c JOIN channel_categories cc ON cc.stream_id = c.stream_id
     WHERE cc.source_id = ? AND cc.category_id = ? AND ${enabled('c')}`,
    [String(sourceId), String(categoryId)],
  );
  return sortChannels(rows, 'alphabetical');
}

/**
 * Channels whose name matches `text` (from three characters on), at most
 * `limit`: enabled channels of the given sources that sit in at least one
 * enabled category.
 */
export async function searchSourceChannels(services, { text, sourceIds, limit }) {
  if (String(text ?? '').trim().length < SEARCH_MIN_LENGTH || sourceIds.length === 0) return [];
  const name = buildLikeCondition('c.name', text);
  if (!name.sql) return [];
  const max = Number.isFinite(Number(limit)) && Number(limit) > 0 ? Math.floor(Number(limit)) : DEFAULT_MAX_RESULTS;
  return services.query(
    `SELECT c.* FROM channels c
     WHERE (${name.sql})
       AND c.source_id IN (SELECT value FROM json_each(?))
       AND ${enabled('c')}
       AND EXISTS (SELECT 1 FROM channel_categories cc JOIN categories k ON k.category_id = cc.category_id
                   WHERE cc.stream_id = c.stream_id AND ${enabled('k')})
     ORDER BY c.name COLLATE NOCASE
     LIMIT ?`,
    [...name.params, asList(sourceIds), max],
  );
}

/** Channel rows under their sources, in the order of `sources`; rows of an unknown source last. */
export function groupBySource(channels, sources) {
  const groups = new Map(sources.map((source) => [source.id, { sourceId: source.id, name: source.name, channels: [] }]));
  const unknown = { sourceId: null, name: null, channels: [] };
  for (const channel of channels) (groups.get(String(channel.source_id)) ?? unknown).channels.push(channel);
  return [...groups.values(), unknown].filter((group) => group.channels.length > 0);
}

/** A custom group's channels in its order: one per stream, rows whose channel is gone left out. */
export async function loadGroupChannels(services, groupId) {
  const rows = await services.query(
    'SELECT stream_id FROM custom_group_channels WHERE group_id = ? ORDER BY display_order, id',
    [groupId],
  );
  const ids = [...new Set(rows.map((row) => String(row.stream_id)))];
  if (ids.length === 0) return [];
  const channels = await services.query('SELECT * FROM channels WHERE stream_id IN (SELECT value FROM json_each(?))', [asList(ids)]);
  const byId = new Map(channels.map((channel) => [String(channel.stream_id), channel]));
  return ids.map((id) => byId.get(id)).filter(Boolean);
}

/** The favourite channels, of one source when `sourceId` is given. */
export function loadFavoriteChannels(services, sourceId) {
  return sourceId === undefined || sourceId === null
    ? services.query(`SELECT * FROM channels c WHERE ${FAVORITE}`)
    : services.query(`SELECT * FROM channels c WHERE ${FAVORITE} AND c.source_id = ?`, [String(sourceId)]);
}

/** The first category id in each channel's list. */
export const firstCategoryId = (channel) => parseCategoryIdList(channel?.category_ids)[0] ?? null;

/** Shown names (alias, else name) of these categories, by id. */
export async function loadCategoryNames(services, categoryIds) {
  if (categoryIds.length === 0) return new Map();
  const rows = await services.query(
    'SELECT category_id, category_name, alias FROM categories WHERE category_id IN (SELECT value FROM json_each(?))',
    [asList(categoryIds)],
  );
  return new Map(rows.map((row) => [String(row.category_id), row.alias || row.category_name || '']));
}

/**
 * "Source → category" for a channel: the source's name, else its id, else
 * `unknown`; the first category's name, else its id, else "—".
 */
export function sourceCategoryLine(channel, sourceNames, categoryNames, unknown) {
  const sourceId = channel?.source_id;
  const source = (sourceId !== null && sourceId !== undefined && sourceId !== '' ? sourceNames.get(String(sourceId)) || String(sourceId) : '') || unknown;
  const first = firstCategoryId(channel);
  const category = first ? categoryNames.get(first) || first : '—';
  return `${source} → ${category}`;
}
