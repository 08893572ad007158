import { useEffect, useState } from 'react';
import { db } from '../library/index.js';
import { useLiveQuery } from '../library/useLiveQuery.js';
import { useCategorySortOrder } from '../uiState/uiStore.js';
import { useDataVersion } from './dataVersion.jsx';
import { parseCategoryIdList } from './filterWords.js';
import { getRecentChannels, onRecentChannelsUpdate } from './recentChannels.js';
import { isSourceEnabled, readSources, useEnabledSourceIds } from './sources.js';

const CATEGORIES_CACHE_MS = 30_000;
const json = (ids) => JSON.stringify([...ids]);
const quietly = (promise, fallback) => promise.catch(() => fallback);
const label = (category) => String(category.alias || category.category_name || '');
const withWords = (row) => ({ ...row, filter_words: parseCategoryIdList(row.filter_words) });

/** The category list with its virtual entries: recent, custom groups, favourites, then the enabled sources' categories. */
export async function loadCategories(enabledSourceIds, query = db.query.bind(db)) {
  if (!enabledSourceIds) {
    return (await query('SELECT * FROM categories ORDER BY category_name')).map(withWords);
  }
  const enabled = json(enabledSourceIds);
  const hasSources = enabledSourceIds.size > 0;
  const [categories, groups, favorites, recentRows] = await Promise.all([
    hasSources
      ? quietly(query('SELECT * FROM categories WHERE source_id IN (SELECT value FROM json_each(?)) ORDER BY category_name', [enabled]), [])
      : [],
    quietly(query('SELECT * FROM custom_groups ORDER BY display_order'), []),
    hasSources
      ? quietly(query('SELECT COUNT(*) AS n FROM channels WHERE (is_favorite = 1 OR is_favorite = true) AND source_id IN (SELECT value FROM json_each(?))', [enabled]), [])
      : [],
    quietly(query('SELECT stream_id, source_id FROM channels WHERE stream_id IN (SELECT value FROM json_each(?))',
      [json(getRecentChannels().map((entry) => entry.streamId))]), []),
  ]);
  const counts = new Map();
  if (groups.length && hasSources) {
    const rows = await quietly(query([
      'SELECT cgc.group_id, COUNT(*) as cnt',
      'FROM custom_group_channels cgc',
      'JOIN channels c ON cgc.stream_id = c.stream_id',
      'WHERE cgc.group_id IN (SELECT value FROM json_each(?)) AND c.source_id IN (SELECT value FROM json_each(?))',
      'GROUP BY cgc.group_id',
    ].join('\n'), [json(groups.map((g) => g.group_id)), enabled]), []);
    for (const row of rows) counts.set(row.group_id, Number(row.cnt));
  }
  const favoriteCount = Number(favorites[0]?.n ?? 0);
  return [
    {
      category_id: '__recent__', category_name: '🕐 Recently Viewed', source_id: '__virtual__', enabled: true,
      channel_count: recentRows.filter((row) => enabledSourceIds.has(row.source_id)).length,
    },
    ...groups.map((group) => ({
      category_id: group.group_id, category_name: `📂 ${group.name}`, source_id: '__custom_group__', enabled: true,
      channel_count: counts.get(group.group_id) ?? 0,
    })),
    ...(favoriteCount > 0 ? [{
      category_id: '__favorites__', category_name: '⭐ Favorites', source_id: '__virtual__', enabled: true,
      channel_count: favoriteCount,
    }] : []),
    ...categories.filter((category) => category.enabled !== false && category.enabled !== 0).map(withWords),
  ];
}

export function useCategories() {
  const enabledSourceIds = useEnabledSourceIds();
  const enabledKey = enabledSourceIds ? [...enabledSourceIds].sort().join(',') : null;
  const [recentVersion, setRecentVersion] = useState(0);
  useEffect(() => onRecentChannelsUpdate(() => setRecentVersion((v) => v + 1)), []);
  return useLiveQuery(() => loadCategories(enabledSourceIds), ['categories', enabledKey, recentVersion], [],
    CATEGORIES_CACHE_MS, ['categories', 'custom_groups', 'channels', 'custom_group_channels']);
}

const byOrderThenLabel = (a, b) => {
  const x = a.display_order;
  const y = b.display_order;
  const hasX = x !== null && x !== undefined;
  const hasY = y !== null && y !== undefined;
  if (hasX && hasY && x !== y) return x - y;
  if (hasX !== hasY) return hasX ? -1 : 1;
  return label(a).localeCompare(label(b));
};

/** Categories of the enabled sources grouped by source, with channel counts, in source rank order. */
export async function loadCategoriesBySource(sources, enabledSourceIds, sortOrder, query = db.query.bind(db)) {
  const ranked = [...(sources ?? [])].sort((a, b) => {
    const x = a.display_order ?? Infinity;
    const y = b.display_order ?? Infinity;
    return x !== y ? (x < y ? -1 : 1) : String(a.name ?? '').localeCompare(String(b.name ?? ''));
  }).map((source) => String(source.id));
  const rows = enabledSourceIds
    ? await query('SELECT * FROM categories WHERE source_id IN (SELECT value FROM json_each(?)) ORDER BY category_name', [json(enabledSourceIds)])
    : await query('SELECT * FROM categories ORDER BY category_name');
  const counts = new Map();
  const where = enabledSourceIds
    ? ['WHERE cc.source_id IN (SELECT value FROM json_each(?))', 'AND (c.enabled IS NULL OR c.enabled != 0)']
    : ['WHERE (c.enabled IS NULL OR c.enabled != 0)'];
  const countRows = await quietly(query([
    'SELECT cc.category_id as cat_id, COUNT(*) as cnt', 'FROM channel_categories cc',
    'JOIN channels c ON c.stream_id = cc.stream_id', ...where, 'GROUP BY cc.category_id',
  ].join('\n'), enabledSourceIds ? [json(enabledSourceIds)] : []), []);
  for (const row of countRows) counts.set(String(row.cat_id), Number(row.cnt));
  const groups = new Map();
  for (const row of rows) {
    if (row.enabled === false || row.enabled === 0) continue;
    const category = { ...withWords(row), channelCount: counts.get(String(row.category_id)) ?? 0 };
    if (!groups.has(row.source_id)) groups.set(row.source_id, []);
    groups.get(row.source_id).push(category);
  }
  const rank = (id) => { const i = ranked.indexOf(String(id)); return i < 0 ? Infinity : i; };
  return [...groups.entries()]
    .map(([sourceId, categories]) => ({
      sourceId,
      categories: categories.sort(sortOrder === 'alphabetical' ? (a, b) => label(a).localeCompare(label(b)) : byOrderThenLabel),
    }))
    .sort((a, b) => rank(a.sourceId) - rank(b.sourceId));
}

export function useCategoriesBySource() {
  const { version } = useDataVersion();
  const enabledSourceIds = useEnabledSourceIds();
  const sortOrder = useCategorySortOrder();
  const enabledKey = enabledSourceIds ? [...enabledSourceIds].sort().join(',') : null;
  return useLiveQuery(async () => loadCategoriesBySource(await readSources(), enabledSourceIds, sortOrder),
    ['bySource', version, enabledKey, sortOrder], [], 0, ['categories', 'channels']);
}

let categoryNamesCache = { version: -1, map: null };

/** Map category key ("link:" + id for playlist links) -> display name; null while loading. */
export function useCategoryNames() {
  const { version } = useDataVersion();
  return useLiveQuery(async () => {
    if (categoryNamesCache.version === version && categoryNamesCache.map) return categoryNamesCache.map;
    const categories = await db.query('SELECT category_id, category_name, alias FROM categories');
    const map = new Map(categories.map((c) => [String(c.category_id), label(c)]));
    try {
      const byId = new Map(categories.map((c) => [String(c.category_id), c]));
      for (const link of await db.query('SELECT id, category_id, custom_name FROM playlist_category_links')) {
        const category = byId.get(String(link.category_id));
        map.set(`link:${link.id}`, link.custom_name || category?.alias || category?.category_name || String(link.category_id));
        if (link.custom_name) map.set(String(link.category_id), link.custom_name);
      }
    } catch {
      // names of links are left out
    }
    categoryNamesCache = { version, map };
    return map;
  }, ['categoryNames', version], null);
}

export { isSourceEnabled };
