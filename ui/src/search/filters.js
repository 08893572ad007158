// The advanced search's filter tree: the sources and custom playlists the
// user can search in, each with its categories (a source's own and every
// link) and folders, with channel counts, in the sidebar's order.

import { OWNER_ORDER_PREF, SORT_OVERRIDES_KEY } from '../library/access/playlists.js';
import { selectPacked } from '../library/packedRows.js';

export const PLAYLIST_PREFIX = 'playlist:';
export const LINK_PREFIX = 'link:';
export const PINNED_CATEGORIES_KEY = 'kemra:pinnedCategories';

const VISIBLE = "(c.enabled IS NULL OR c.enabled NOT IN (0, '0', 'false'))";
/** Visible channels per source and category; a channel counts once in each of its categories. */
export const CHANNEL_COUNT_SQL = 'SELECT cc.source_id, cc.category_id, COUNT(*) AS n FROM channel_categories cc '
  + `JOIN channels c ON c.stream_id = cc.stream_id WHERE ${VISIBLE} GROUP BY cc.source_id, cc.category_id`;
/** Hand-added rows per owner and block. */
export const ADDED_COUNT_SQL = 'SELECT playlist_id, parent_category_id, COUNT(*) AS n FROM playlist_individual_channels '
  + "WHERE parent_category_id IS NOT NULL AND parent_category_id <> '' GROUP BY playlist_id, parent_category_id";

const text = (value) => (value === null || value === undefined ? '' : String(value));
const isOff = (value) => value === false || value === 0 || value === '0' || value === 'false';
const collator = new Intl.Collator();
const pairKey = (a, b) => `${a}\u001f${b}`;

function readList(storage, key) {
  try {
    const list = JSON.parse(storage?.getItem(key) ?? '[]');
    return Array.isArray(list) ? list.map(String) : [];
  } catch {
    return [];
  }
}

async function readOwnerOrder(query) {
  try {
    const [row] = await query('SELECT value FROM prefs WHERE key = ?', [OWNER_ORDER_PREF]);
    const list = row?.value ? JSON.parse(row.value) : null;
    return Array.isArray(list) ? list.map(String) : null;
  } catch {
    return null;
  }
}

// The counts and the categories run to thousands of rows: they come packed.
async function countsOf(query, sql, first, second) {
  try {
    const rows = await selectPacked(query, sql, [first, second, 'n']);
    return new Map(rows.map((row) => [pairKey(row[first], row[second]), Number(row.n) || 0]));
  } catch {
    return new Map();
  }
}

/** Sources in list order then playlists; with a stored sidebar order, by place in it (others last) and then name. */
export function orderEntries(entries, stored) {
  if (!Array.isArray(stored)) return entries;
  const place = new Map(stored.map((id, index) => [id, index]));
  return entries
    .map((entry, index) => ({ entry, index }))
    .sort((a, b) => {
      const x = place.has(a.entry.id) ? place.get(a.entry.id) : Infinity;
      const y = place.has(b.entry.id) ? place.get(b.entry.id) : Infinity;
      if (x !== y) return x - y;
      return collator.compare(a.entry.name, b.entry.name) || a.index - b.index;
    })
    .map(({ entry }) => entry);
}

/** Pinned first; then by name when the order is alphabetical and the owner's was not set by hand; else by order and name. */
export function sortCategories(categories, { entryId, plainId, pinned, alphabetical, customized }) {
  const byName = alphabetical && !customized.has(plainId);
  const isPinned = (category) => pinned.has(`${entryId}:${category.category_id}`);
  return [...categories].sort((a, b) => {
    const pa = isPinned(a);
    const pb = isPinned(b);
    if (pa !== pb) return pa ? -1 : 1;
    if (!byName) {
      const order = (Number(a.display_order) || 0) - (Number(b.display_order) || 0);
      if (order) return order;
    }
    return collator.compare(a.category_name, b.category_name);
  });
}

/**
 * The filter entries. `sources` the source list, `storage` local storage,
 * `categorySortOrder` the setting. Answers [{id, name, plainId, categories:
 * [{category_id, category_name, source_id, channel_count, enabled,
 * display_order, folder_id}], folders}].
 */
export async function loadSearchFilters(query, { sources, storage, categorySortOrder }) {
  const [playlists, categories, links, folders, stored, channelCounts, addedCounts] = await Promise.all([
    query('SELECT playlist_id, name FROM custom_playlists ORDER BY display_order, name'),
    selectPacked(query, 'SELECT category_id, source_id, category_name, alias, enabled, display_order, folder_id FROM categories',
      ['category_id', 'source_id', 'category_name', 'alias', 'enabled', 'display_order', 'folder_id']),
    selectPacked(query, 'SELECT id, playlist_id, source_id, category_id, custom_name, display_order, folder_id FROM playlist_category_links',
      ['id', 'playlist_id', 'source_id', 'category_id', 'custom_name', 'display_order', 'folder_id']),
    query('SELECT folder_id, playlist_id, name, display_order FROM category_folders ORDER BY display_order, created_at'),
    readOwnerOrder(query),
    countsOf(query, CHANNEL_COUNT_SQL, 'source_id', 'category_id'),
    countsOf(query, ADDED_COUNT_SQL, 'playlist_id', 'parent_category_id'),
  ]);
  const channelCount = (source, category) => channelCounts.get(pairKey(source, category)) ?? 0;
  const added = (owner, parent) => addedCounts.get(pairKey(owner, parent)) ?? 0;
  const categoryById = new Map(categories.map((category) => [text(category.category_id), category]));
  const pinned = new Set(readList(storage, PINNED_CATEGORIES_KEY));
  const customized = new Set(readList(storage, SORT_OVERRIDES_KEY));
  const alphabetical = categorySortOrder === 'alphabetical';

  const linksOf = (plainId, entryId) => links.filter((link) => text(link.playlist_id) === plainId).map((link) => {
    const key = `${LINK_PREFIX}${link.id}`;
    const categoryId = text(link.category_id);
    const linked = categoryById.get(categoryId);
    const custom = text(link.source_id) === 'custom' || categoryId.startsWith('custom:');
    const handAdded = added(plainId, key) + added(plainId, categoryId);
    return {
      category_id: key,
      category_name: text(link.custom_name || linked?.alias || linked?.category_name || categoryId),
      source_id: entryId,
      channel_count: custom ? handAdded : channelCount(text(link.source_id), categoryId) + handAdded,
      enabled: true,
      display_order: link.display_order,
      folder_id: link.folder_id || null,
    };
  });

  const entries = [
    ...(sources ?? []).filter((source) => source?.enabled !== false).map((source) => {
      const id = text(source.id);
      const own = categories
        .filter((category) => text(category.source_id) === id && !isOff(category.enabled))
        .map((category) => ({
          category_id: text(category.category_id),
          category_name: text(category.alias || category.category_name),
          source_id: id,
          channel_count: channelCount(id, text(category.category_id)) + added(id, text(category.category_id)),
          enabled: true,
          display_order: category.display_order,
          folder_id: category.folder_id || null,
        }));
      return { id, plainId: id, name: text(source.name || id), categories: [...own, ...linksOf(id, id)] };
    }),
    ...playlists.map((playlist) => {
      const plainId = text(playlist.playlist_id);
      const id = `${PLAYLIST_PREFIX}${plainId}`;
      return { id, plainId, name: text(playlist.name), categories: linksOf(plainId, id) };
    }),
  ];
  return orderEntries(entries, stored).map((entry) => ({
    ...entry,
    categories: sortCategories(entry.categories, {
      entryId: entry.id, plainId: entry.plainId, pinned, alphabetical, customized,
    }),
    folders: folders.filter((folder) => text(folder.playlist_id) === entry.plainId),
  }));
}
