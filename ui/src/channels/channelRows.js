// Reading the playlists for the channel picker: enabled sources, their
// enabled categories, a source's channels and the name search.
import { buildLikeCondition, readSources } from '../epg/index.js';
import { channelCategoryIds, db as libraryDb, normalizeRow } from '../library/index.js';

const isOn = (value) => value !== false && value !== 0 && value !== '0' && value !== 'false';


/** The network name as a search: a trailing part in round brackets dropped ("CBS (US)" -> "CBS"). */
export function searchTextOfNetwork(network) {
  const text = String(network ?? '').replace(/\s*\([^()]*\)\s*$/, '').trim();
  return text || String(network ?? '').trim();
}

/** {sources, categories} of the enabled playlists; empty lists when either cannot be read. */
export async function loadPickerTree({ db = libraryDb, listSources = readSources } = {}) {
  try {
    const sources = ((await listSources()) ?? [])
      .filter((source) => source && isOn(source.enabled))
      .map((source) => ({ id: String(source.id), name: source.name ?? String(source.id) }));
    const ids = sources.map((source) => source.id);
    if (ids.length === 0) return { sources, categories: [] };
    const rows = await db.query(
      `SELECT category_id, category_name, source_id, enabled FROM categories WHERE source_id IN (${ids.map(() => '?').join(', ')}) ORDER BY category_name`,
      ids,
    );
    const categories = rows.filter((row) => isOn(row.enabled)).map((row) => ({
      category_id: String(row.category_id), category_name: row.category_name ?? '', source_id: String(row.source_id),
    }));
    return { sources, categories };
  } catch {
    return { sources: [], categories: [] };
  }
}

/** The enabled channels of `sourceId` filed under `categoryId`. */
export async function loadCategoryChannels(sourceId, categoryId, { db = libraryDb } = {}) {
  const rows = await db.query('SELECT * FROM channels WHERE source_id = ?', [String(sourceId)]);
  const wanted = String(categoryId);
  return rows.map((row) => normalizeRow(row, 'channels'))
    .filter((channel) => isOn(channel.enabled) && channelCategoryIds(channel.category_ids).includes(wanted));
}

/**
 * Channels whose name holds every word of `text` (in one of its spellings),
 * at most `limit`; with enabled sources, only channels of those sources that
 * sit in one of their enabled categories.
 */
export async function searchPickerChannels(text, { sources, categories, limit }, { db = libraryDb } = {}) {
  const match = buildLikeCondition('name', text);
  if (!match.sql) return [];
  const ids = sources.map((source) => source.id);
  const where = [match.sql];
  const params = [...match.params];
  if (ids.length > 0) {
    where.push(`source_id IN (${ids.map(() => '?').join(', ')})`);
    params.push(...ids);
  }
  const rows = await db.query(`SELECT * FROM channels WHERE ${where.join(' AND ')} LIMIT ?`, [...params, limit]);
  const allowed = new Set(categories.map((category) => category.category_id));
  return rows.map((row) => normalizeRow(row, 'channels'))
    .filter((channel) => isOn(channel.enabled))
    .filter((channel) => ids.length === 0 || channelCategoryIds(channel.category_ids).some((id) => allowed.has(id)))
    .slice(0, limit);
}
