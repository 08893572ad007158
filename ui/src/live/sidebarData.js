// The reads behind the category strip, each one statement (or two) over the
// library, so the strip's live queries stay few whatever the number of rows.

import { OWNER_ORDER_PREF } from './rows.js';

const numberOf = (value) => Number(value ?? 0) || 0;

/** Custom groups in their order, each with the number of channels it holds. */
export async function loadCustomGroups(query) {
  const [groups, counts] = await Promise.all([
    query('SELECT group_id, name, display_order FROM custom_groups ORDER BY display_order'),
    query('SELECT group_id, COUNT(*) AS n FROM custom_group_channels GROUP BY group_id'),
  ]);
  const byGroup = new Map(counts.map((row) => [row.group_id, numberOf(row.n)]));
  return groups.map((group) => ({ ...group, count: byGroup.get(group.group_id) ?? 0 }));
}

/** Source id -> number of its favourite channels. */
export async function loadFavoriteCounts(query) {
  const rows = await query(
    'SELECT source_id, COUNT(*) AS n FROM channels WHERE (is_favorite = 1 OR is_favorite = true) GROUP BY source_id',
  );
  return new Map(rows.map((row) => [String(row.source_id), numberOf(row.n)]));
}

/**
 * Favourites of the enabled sources: none while no source is enabled, all of
 * them while the enabled list is not known yet.
 */
export function favoriteTotal(favoriteCounts, enabledSourceIds) {
  let total = 0;
  for (const [sourceId, count] of favoriteCounts ?? []) {
    if (!enabledSourceIds || enabledSourceIds.has(sourceId)) total += count;
  }
  return total;
}

export const loadPlaylists = (query) =>
  query('SELECT playlist_id, name, display_order FROM custom_playlists ORDER BY display_order');

export const loadLinks = (query) =>
  query('SELECT id, playlist_id, source_id, category_id, custom_name, display_order, folder_id FROM playlist_category_links');

export const loadFolders = (query) =>
  query('SELECT folder_id, playlist_id, name, display_order FROM category_folders ORDER BY display_order');

/** Hand-placed channels with what the counts need to know of the channel behind each. */
export const loadIndividualRows = (query) =>
  query(
    'SELECT p.playlist_id, p.parent_category_id, p.stream_id, c.source_id AS channel_source_id, ' +
      'c.category_ids AS channel_category_ids ' +
      'FROM playlist_individual_channels p LEFT JOIN channels c ON c.stream_id = p.stream_id',
  );

/** Category id -> alias, else name, over every category of the library. */
export async function loadCategoryNames(query) {
  const rows = await query('SELECT category_id, category_name, alias FROM categories');
  return new Map(rows.map((row) => [String(row.category_id), String(row.alias || row.category_name || '')]));
}

/** The saved owner order, or null when none is saved or it cannot be read. */
export async function loadOwnerOrder(query) {
  const [row] = await query('SELECT value FROM prefs WHERE key = ?', [OWNER_ORDER_PREF]);
  if (!row?.value) return null;
  try {
    const list = JSON.parse(row.value);
    return Array.isArray(list) ? list.map(String) : null;
  } catch {
    return null;
  }
}
