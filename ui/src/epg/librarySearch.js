// The guide's channel and programme search over the library, narrowed to the
// enabled sources and to the chosen sources, playlists and categories.

import { db } from '../library/index.js';
import { applyChannelOverrides, joinedOverrideColumns, splitJoinedOverrides } from './channels.js';
import { withDecodedDescription } from './descriptions.js';
import { parseCategoryIdList } from './filterWords.js';
import { buildLikeCondition, searchTermVariants } from './search.js';
import { resolveSearchScope } from './searchScope.js';

export const MIN_QUERY_LENGTH = 2;
const ENABLED = (alias) => `(${alias}.enabled IS NULL OR ${alias}.enabled NOT IN (0, '0', 'false'))`;
// A category list that is not valid JSON gives its channel no categories
// instead of failing the whole statement.
const CATEGORY_JOIN = "json_each(CASE WHEN json_valid(c.category_ids) THEN c.category_ids ELSE '[]' END) AS cat";

// SQLite's LIKE ignores the case of ASCII letters, so spellings that differ
// only there find the same rows; each is tested once.
const asciiLower = (text) => text.replace(/[A-Z]/g, (ch) => ch.toLowerCase());
const likeDistinctVariants = (word) => {
  const seen = new Set();
  return searchTermVariants(word).filter((variant) => !seen.has(asciiLower(variant)) && seen.add(asciiLower(variant)));
};

const marks = (list) => list.map(() => '?').join(',');
const isPlaylist = (id) => String(id).startsWith('playlist:');

/**
 * The statement pieces both searches share: the FROM join and the source,
 * scope and category conditions with their values; null when nothing can match.
 */
async function scopeConditions({ enabledSourceIds, sourceIds, categoryIds, query }) {
  if (!enabledSourceIds || enabledSourceIds.size === 0) return null;
  const enabled = [...enabledSourceIds];
  const given = (sourceIds ?? []).map(String).filter((id) => !isPlaylist(id) && enabledSourceIds.has(id));
  const v = given.length ? given : [...enabled];
  const scope = await resolveSearchScope(categoryIds, sourceIds, query);
  for (const id of scope.extraRealSourceIds) if (enabledSourceIds.has(id) && !v.includes(id)) v.push(id);

  const filtered = (sourceIds?.length ?? 0) > 0 || (categoryIds?.length ?? 0) > 0;
  let x;
  let j;
  if (filtered) {
    x = scope.nativeCategoryIds.length ? { sql: marks(scope.nativeCategoryIds), params: scope.nativeCategoryIds } : null;
    j = scope.explicitStreamIds.length ? { sql: marks(scope.explicitStreamIds), params: scope.explicitStreamIds } : null;
  } else {
    x = {
      sql: `SELECT category_id FROM categories WHERE source_id IN (${marks(v)}) AND ${ENABLED('categories')}
        UNION SELECT category_id FROM playlist_category_links WHERE source_id != 'custom'`,
      params: v,
    };
    const listed = scope.explicitStreamIds;
    j = {
      sql: `${listed.length ? `SELECT value FROM json_each(?) UNION ` : ''}SELECT DISTINCT stream_id FROM playlist_individual_channels`,
      params: listed.length ? [JSON.stringify(listed)] : [],
    };
  }
  const conditions = [{ sql: `c.source_id IN (${marks(enabled)})`, params: enabled }];
  if (j) conditions.push({ sql: `(c.source_id IN (${marks(v)}) OR c.stream_id IN (${j.sql}))`, params: [...v, ...j.params] });
  else conditions.push({ sql: `c.source_id IN (${marks(v)})`, params: v });
  if (x && j) conditions.push({ sql: `(cat.value IN (${x.sql}) OR c.stream_id IN (${j.sql}))`, params: [...x.params, ...j.params] });
  else if (x) conditions.push({ sql: `cat.value IN (${x.sql})`, params: x.params });
  conditions.push({ sql: ENABLED('c'), params: [] });
  return { joinCategories: Boolean(x), conditions };
}

const joinConditions = (conditions) => ({
  sql: conditions.map((condition) => condition.sql).join('\n  AND '),
  params: conditions.flatMap((condition) => condition.params),
});

function nameMatchesSources(query, sourceNames) {
  const needle = String(query).trim().toLowerCase();
  const ids = [];
  for (const [id, name] of sourceNames ?? []) if (String(name).toLowerCase().includes(needle)) ids.push(String(id));
  return ids;
}

async function describePlaces(rows, sourceNames, query) {
  const categoryIds = [...new Set(rows.flatMap((row) => parseCategoryIdList(row.category_ids)))];
  const categories = new Map();
  if (categoryIds.length) {
    const found = await query(`SELECT * FROM categories WHERE category_id IN (${marks(categoryIds)})`, categoryIds);
    for (const category of found) categories.set(String(category.category_id), category);
  }
  const streamIds = rows.map((row) => row.stream_id);
  const individuals = new Map();
  for (const entry of await query(
    `SELECT * FROM playlist_individual_channels WHERE stream_id IN (${marks(streamIds)})`, streamIds)) {
    if (!individuals.has(entry.stream_id)) individuals.set(entry.stream_id, entry);
  }
  const links = await query('SELECT * FROM playlist_category_links');
  const playlists = new Map((await query('SELECT playlist_id, name FROM custom_playlists'))
    .map((playlist) => [String(playlist.playlist_id), playlist.name]));
  const categoryName = (category) => category?.alias || category?.category_name;
  const parentName = (parent) => {
    if (String(parent).startsWith('link:')) {
      const link = links.find((candidate) => `link:${candidate.id}` === String(parent));
      const category = link ? categories.get(String(link.category_id)) : null;
      return link?.custom_name || categoryName(category) || link?.category_id || parent;
    }
    return categoryName(categories.get(String(parent))) || parent;
  };
  const withSource = (sourceName, name) => (sourceName ? `${sourceName} → ${name}` : name);
  return rows.map((row) => {
    const sourceName = sourceNames?.get(String(row.source_id)) ?? '';
    const own = parseCategoryIdList(row.category_ids);
    const out = { ...row, source_name: sourceName };
    const enabledCategory = own.map((id) => categories.get(id))
      .find((category) => category && category.enabled !== false && category.enabled !== 0);
    const individual = individuals.get(row.stream_id);
    const link = links.find((candidate) => own.includes(String(candidate.category_id)));
    if (enabledCategory) out.source_category_display = withSource(sourceName, categoryName(enabledCategory));
    else if (individual) {
      out.source_category_display = `${playlists.get(String(individual.playlist_id)) ?? sourceName} → ${parentName(individual.parent_category_id)}`;
    } else if (link) {
      out.source_category_display = `${playlists.get(String(link.playlist_id)) ?? ''} → ${link.custom_name || parentName(`link:${link.id}`)}`;
    } else if (own.length) {
      out.source_category_display = withSource(sourceName, categoryName(categories.get(own[0])) ?? own[0]);
    }
    return out;
  });
}

/** Channels whose name matches the query, within the scope; see useChannelSearch. */
export async function searchChannels({
  text, limit = 50, includeSourceNames = false, sortOrder = 'default', sourceIds, categoryIds,
  enabledSourceIds, sourceNames = null, settings = {}, openSql = null, query = db.query.bind(db),
}) {
  if (String(text ?? '').trim().length < MIN_QUERY_LENGTH) return [];
  const scoped = await scopeConditions({ enabledSourceIds, sourceIds, categoryIds, query });
  if (!scoped) return [];
  const name = buildLikeCondition('c.name', text);
  const bySource = includeSourceNames && sourceNames ? nameMatchesSources(text, sourceNames) : [];
  const nameCondition = bySource.length
    ? { sql: `(${name.sql} OR c.source_id IN (${marks(bySource)}))`, params: [...name.params, ...bySource] }
    : { sql: `(${name.sql})`, params: name.params };
  const where = joinConditions([nameCondition, ...scoped.conditions]);
  // The logo overrides come with the rows: one statement, one trip over the bridge.
  const sql = [
    `SELECT DISTINCT c.*, ${joinedOverrideColumns('o')}`,
    'FROM channels c',
    'LEFT JOIN epg_channel_overrides o ON o.stream_id = c.stream_id',
    scoped.joinCategories ? `CROSS JOIN ${CATEGORY_JOIN}` : '',
    `WHERE ${where.sql}`,
    sortOrder === 'alphabetical' ? 'ORDER BY c.name COLLATE NOCASE ASC' : '',
    'LIMIT ?',
  ].filter(Boolean).join('\n');
  const read = splitJoinedOverrides(await query(sql, [...where.params, limit]));
  let rows = read.channels;
  if (includeSourceNames && sourceNames && rows.length) {
    try {
      rows = await describePlaces(rows, sourceNames, query);
    } catch {
      // the place line is extra; the rows stand without it
    }
  }
  return applyChannelOverrides(rows, { query, settings, openSql, overrides: read.overrides });
}

/** Programmes not yet ended whose title or subtitle matches; see useProgramSearch. */
export async function searchPrograms({
  text, limit = 50, sortOrder = 'default', sourceIds, categoryIds, enabledSourceIds, now = Date.now(),
  query = db.query.bind(db),
}) {
  if (String(text ?? '').trim().length < MIN_QUERY_LENGTH) return [];
  const scoped = await scopeConditions({ enabledSourceIds, sourceIds, categoryIds, query });
  if (!scoped) return [];
  const alphabetical = sortOrder === 'alphabetical';
  const inner = joinConditions(scoped.conditions);
  const innerSql = [
    `SELECT DISTINCT c.stream_id${alphabetical ? ', c.name' : ''}`,
    `FROM channels c${scoped.joinCategories ? `, ${CATEGORY_JOIN}` : ''}`,
    `WHERE ${inner.sql}`,
  ].join('\n');
  const groups = [];
  const params = [];
  for (const word of String(text).trim().split(/\s+/)) {
    const tests = [];
    for (const variant of likeDistinctVariants(word)) {
      tests.push('p.title LIKE ?', 'p.subtitle LIKE ?');
      params.push(`%${variant}%`, `%${variant}%`);
    }
    if (tests.length) groups.push(`(${tests.join(' OR ')})`);
  }
  const programCondition = groups.join(' AND ');
  const sql = alphabetical
    ? `SELECT p.*, c.name as channel_name FROM programs_effective p
JOIN (${innerSql}) c ON c.stream_id = p.stream_id
WHERE p."end" > ? AND ${programCondition}
ORDER BY c.name COLLATE NOCASE ASC, p.start ASC
LIMIT ?`
    : `SELECT p.* FROM programs_effective p
INNER JOIN (${innerSql}) ec ON ec.stream_id = p.stream_id
WHERE p."end" > ? AND ${programCondition}
LIMIT ?`;
  const rows = await query(sql, [...inner.params, new Date(now).toISOString(), ...params, limit * 2]);
  return rows.slice(0, limit).map(withDecodedDescription);
}
