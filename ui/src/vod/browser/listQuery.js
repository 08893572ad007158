// The statement behind a browse grid: the movies or series of the enabled
// categories of enabled sources, of one category, matching a search.
import { buildEscapedLikeCondition } from '../../epg/index.js';

export const TABLE_OF = Object.freeze({ movie: 'vodMovies', series: 'vodSeries' });

const ENABLED = "(c.enabled IS NULL OR c.enabled NOT IN (0, '0', 'false'))";
// A list that is not valid JSON is read as none, so json_each never fails on it.
const LISTED = "json_each(CASE WHEN json_valid(r.category_ids) THEN r.category_ids ELSE '[]' END)";
const NO_LIST = "(r.category_ids IS NULL OR r.category_ids = '[]' OR NOT json_valid(r.category_ids))";
const placeholders = (count) => new Array(count).fill('?').join(', ');

/** A LIKE pattern matching `text` literally anywhere: "%" and "_" (category ids hold "_") escaped. */
export const containsPattern = (text) => `%${String(text).replace(/[\\%_]/g, (ch) => `\\${ch}`)}%`;

/** The condition that a category list column holds one id, bound to `listHoldsValue(id)`. */
export const listHolds = (column) => `${column} LIKE ? ESCAPE '\\'`;
export const listHoldsValue = (categoryId) => containsPattern(`"${categoryId}"`);

// A piece of SQL with its parameters, joined in the order written.
const piece = (sql, params = []) => ({ sql, params });
const joined = (pieces, glue) => piece(pieces.map((p) => p.sql).join(glue), pieces.flatMap((p) => p.params));

function sourceIn(column, enabledSources) {
  if (!enabledSources) return null;
  const ids = [...enabledSources].map(String);
  return ids.length === 0 ? piece('0') : piece(`${column} IN (${placeholders(ids.length)})`, ids);
}

/** The enabled category ids of a type (of enabled sources), as a subquery. */
function enabledCategoryIds(type, enabledSources) {
  const source = sourceIn('c.source_id', enabledSources);
  return joined([
    piece(`SELECT c.category_id FROM vodCategories c WHERE c.type = ? AND ${ENABLED}`, [type]),
    ...(source ? [source] : []),
  ], ' AND ');
}

/**
 * { sql, params } listing the rows of a type ("movie" or "series").
 * `enabledSources`: the enabled source ids, or null while the source list is
 * not known (then no row is dropped for its source). `categoryId`: one
 * provider category, or null for all. `search`: the search text. `sort`: the
 * chosen key ("added" orders by the added time, any other by name; the page
 * sorts again on its side).
 */
export function buildVodListQuery({ type, enabledSources = null, categoryId = null, search = '', sort = 'name' }) {
  const series = type === 'series';
  const kind = series ? 'series' : 'movie';
  const enabledIds = () => enabledCategoryIds(kind, enabledSources);
  // Closes the bracket the first alternative opened.
  const inListedClosing = () => {
    const ids = enabledIds();
    return piece(`EXISTS (SELECT 1 FROM ${LISTED} j WHERE j.value IN (${ids.sql})))`, ids.params);
  };
  const conditions = [];
  const source = sourceIn('r.source_id', enabledSources);
  if (source) conditions.push(source);
  if (series) {
    // A series belongs to its own category, its portal category or a listed one; one with none of them always shows.
    const noCategory = `(${NO_LIST} AND COALESCE(r.category_id, '') = '' AND COALESCE(r._stalker_category, '') = '')`;
    const own = enabledIds();
    const portal = enabledIds();
    conditions.push(joined([
      piece(`(${noCategory}`),
      piece(`r.category_id IN (${own.sql})`, own.params),
      piece(`r._stalker_category IN (${portal.sql})`, portal.params),
      inListedClosing(),
    ], ' OR '));
  } else {
    conditions.push(joined([piece(`(${NO_LIST}`), inListedClosing()], ' OR '));
  }
  if (categoryId) {
    const id = String(categoryId);
    conditions.push(series
      ? piece(`(${listHolds('r.category_ids')} OR r.category_id = ? OR r._stalker_category = ?)`, [listHoldsValue(id), id, id])
      : piece(listHolds('r.category_ids'), [listHoldsValue(id)]));
  }
  const words = buildEscapedLikeCondition(['r.name', 'r.title'], search);
  if (words.sql) conditions.push(piece(words.sql, words.params));
  const where = joined(conditions, ' AND ');
  const order = sort === 'added' ? 'r.added DESC' : 'r.name ASC';
  return { sql: `SELECT r.* FROM ${TABLE_OF[kind]} r WHERE ${where.sql} ORDER BY ${order}`, params: where.params };
}

/** The rows of a list; a failed read gives none. */
export async function loadVodList(db, options) {
  const { sql, params } = buildVodListQuery(options);
  try {
    return await db.query(sql, params);
  } catch {
    return [];
  }
}
