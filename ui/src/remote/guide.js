// The phone guide's channel lists and the category tree, read from the library with bound values only.
import { applyCategoryFilterWords, applyFilterWords, parseCategoryIdList } from '../epg/index.js';
import { buildRemoteCategoryTree, displayName, emptyCategoryTree, guideChannel } from './records.js';

export const SEARCH_LIMIT = 80;
// A phone's search text is cut to this length before it reaches the library.
export const MAX_SEARCH_LENGTH = 200;
export const PROGRAM_GROUP_SIZE = 500;

const ENABLED = "(enabled IS NULL OR enabled NOT IN (0, '0', 'false'))";
const isDisabled = (channel) => channel?.enabled === false || channel?.enabled === 0 || channel?.enabled === '0' || channel?.enabled === 'false';
const hasValue = (value) => value !== null && value !== undefined && value !== '';
const byDisplayName = (a, b) => displayName(a).localeCompare(displayName(b));

/** The comparator of a channel sort order: "provider", "number", or by display name. */
export function channelComparator(sortOrder) {
  if (sortOrder === 'provider') {
    return (a, b) => {
      const x = hasValue(a.provider_order);
      const y = hasValue(b.provider_order);
      if (x && y) return Number(a.provider_order) - Number(b.provider_order);
      return x === y ? 0 : x ? -1 : 1;
    };
  }
  if (sortOrder === 'number') {
    return (a, b) => {
      const x = hasValue(a.channel_num);
      const y = hasValue(b.channel_num);
      if (x && y) return Number(a.channel_num) - Number(b.channel_num);
      if (x !== y) return x ? -1 : 1;
      return byDisplayName(a, b);
    };
  }
  return byDisplayName;
}

/** Rows of `ids` in the order of `ids`, read in groups; ids without a row are skipped. */
async function channelsInOrder(query, ids) {
  const found = new Map();
  for (let at = 0; at < ids.length; at += PROGRAM_GROUP_SIZE) {
    const group = ids.slice(at, at + PROGRAM_GROUP_SIZE);
    const rows = await query(`SELECT * FROM channels WHERE stream_id IN (${group.map(() => '?').join(', ')})`, group);
    for (const row of rows) found.set(String(row.stream_id), row);
  }
  return ids.map((id) => found.get(String(id))).filter(Boolean);
}

/** A category's channels as the desktop guide lists them: individual picks first, then the sort order. */
export async function orderCategoryChannels(query, channels, individuals, sortOrder, filterWords) {
  let list = channels;
  const picked = individuals?.length > 0;
  if (picked) {
    const ordered = [...individuals].sort((a, b) => (Number(a.display_order) || 0) - (Number(b.display_order) || 0));
    const rows = await channelsInOrder(query, ordered.map((row) => String(row.stream_id)));
    const ids = new Set(rows.map((row) => String(row.stream_id)));
    list = [...rows, ...channels.filter((channel) => !ids.has(String(channel.stream_id)))];
  }
  list = list.filter((channel) => !isDisabled(channel));
  if (filterWords?.length) list = list.map((channel) => applyFilterWords(channel, filterWords));
  if (picked) return list;
  const compare = channelComparator(sortOrder);
  if (list.some((channel) => hasValue(channel.display_order))) {
    const placed = list.filter((channel) => hasValue(channel.display_order))
      .sort((a, b) => Number(a.display_order) - Number(b.display_order));
    return [...placed, ...list.filter((channel) => !hasValue(channel.display_order)).sort(compare)];
  }
  return [...list].sort(compare);
}

const holdsCategory = () => `${ENABLED} AND EXISTS (SELECT 1 FROM json_each(channels.category_ids) WHERE value = ?)`;

/**
 * The guide reads of the remote: `query(sql, values)` is the library's; `options()` answers the sort settings
 * (`alwaysSortFavoritesAlphabetically`, `channelSortOrder`); `recentIds()` the recent stream ids, newest first.
 */
export function createRemoteGuide({ query, options, recentIds }) {
  const filterWordsOf = (category) => parseCategoryIdList(category?.filter_words).map((word) => word.trim()).filter(Boolean);

  async function categoryChannels(sourceId, categoryId) {
    return query(`SELECT * FROM channels WHERE source_id = ? AND ${holdsCategory()} ORDER BY rowid`, [sourceId, categoryId]);
  }

  /** The channel list of a category or a search, before programmes are added. */
  async function guideChannels(categoryId, search) {
    const { alwaysSortFavoritesAlphabetically, channelSortOrder } = options();
    const text = String(search ?? '').slice(0, MAX_SEARCH_LENGTH).trim();
    if (text) {
      const like = `%${text}%`;
      return query(`SELECT * FROM channels WHERE (name LIKE ? OR alias LIKE ?) AND ${ENABLED} LIMIT ${SEARCH_LIMIT}`, [like, like]);
    }
    if (categoryId === '__favorites__') {
      const rows = await applyCategoryFilterWords(await query(`SELECT * FROM channels WHERE is_favorite = 1 AND ${ENABLED}`, []), query);
      if (alwaysSortFavoritesAlphabetically) return [...rows].sort(byDisplayName);
      return [...rows].sort((a, b) => {
        const x = hasValue(a.fav_order);
        const y = hasValue(b.fav_order);
        if (x && y) return Number(a.fav_order) - Number(b.fav_order);
        if (x !== y) return x ? -1 : 1;
        return byDisplayName(a, b);
      });
    }
    if (categoryId === '__recent__') {
      const ids = (recentIds() ?? []).map(String);
      return ids.length ? applyCategoryFilterWords(await channelsInOrder(query, ids), query) : [];
    }
    if (categoryId.startsWith('__plcat_')) {
      const linkId = Number.parseInt(categoryId.slice('__plcat_'.length), 10);
      if (!Number.isFinite(linkId)) return [];
      const [link] = await query('SELECT * FROM playlist_category_links WHERE id = ?', [linkId]);
      if (!link) return [];
      const channels = await categoryChannels(link.source_id, link.category_id);
      let individuals = await query(
        'SELECT * FROM playlist_individual_channels WHERE playlist_id = ? AND parent_category_id = ?',
        [link.playlist_id, `link:${linkId}`],
      );
      if (individuals.length === 0) {
        individuals = await query(
          'SELECT * FROM playlist_individual_channels WHERE playlist_id = ? AND parent_category_id = ?',
          [link.source_id, link.category_id],
        );
      }
      return orderCategoryChannels(query, channels, individuals, channelSortOrder, []);
    }
    const [group] = await query('SELECT group_id FROM custom_groups WHERE group_id = ?', [categoryId]);
    if (group) {
      const members = await query(
        'SELECT stream_id FROM custom_group_channels WHERE group_id = ? ORDER BY display_order', [categoryId],
      );
      return channelsInOrder(query, members.map((row) => String(row.stream_id)));
    }
    const [category] = await query('SELECT * FROM categories WHERE category_id = ?', [categoryId]);
    if (category) {
      const channels = await categoryChannels(category.source_id, categoryId);
      const individuals = await query(
        'SELECT * FROM playlist_individual_channels WHERE playlist_id = ? AND parent_category_id = ?',
        [category.source_id, categoryId],
      );
      return orderCategoryChannels(query, channels, individuals, channelSortOrder, filterWordsOf(category));
    }
    return query(`SELECT * FROM channels WHERE ${holdsCategory()}`, [categoryId]);
  }

  /** GuideChannel records of `channels` with their current and next programmes at `now` (milliseconds). */
  async function guideRecords(channels, now) {
    const nowText = new Date(now).toISOString();
    const ids = channels.map((channel) => String(channel.stream_id));
    const byStream = new Map();
    try {
      for (let at = 0; at < ids.length; at += PROGRAM_GROUP_SIZE) {
        const group = ids.slice(at, at + PROGRAM_GROUP_SIZE);
        const rows = await query(
          `SELECT stream_id, title, start, "end", description FROM programs_effective
           WHERE stream_id IN (${group.map(() => '?').join(', ')}) AND "end" > ? ORDER BY start ASC`,
          [...group, nowText],
        );
        for (const row of rows) {
          const key = String(row.stream_id);
          if (!byStream.has(key)) byStream.set(key, []);
          byStream.get(key).push(row);
        }
      }
    } catch {
      byStream.clear();
    }
    return channels.map((channel) => {
      const rows = byStream.get(String(channel.stream_id)) ?? [];
      const at = (row) => new Date(row.start).getTime();
      const current = rows.find((row) => at(row) <= now && new Date(row.end).getTime() >= now) ?? null;
      const next = rows.find((row) => at(row) > now) ?? null;
      return guideChannel(channel, current, next, now);
    });
  }

  return { guideChannels, guideRecords };
}

/** Reads what the category tree needs; each read that fails counts as empty. */
export async function loadRemoteCategoryTree({ query, categories, getSources, sortOrder, storage }) {
  const quiet = (work) => Promise.resolve().then(work).catch(() => []);
  const readList = (key) => {
    try {
      const parsed = JSON.parse(storage?.getItem(key) ?? '[]');
      return new Set(Array.isArray(parsed) ? parsed.map(String) : []);
    } catch {
      return new Set();
    }
  };
  try {
    const [sources, folders, customGroups, playlists, links, prefs] = await Promise.all([
      quiet(async () => {
        const answer = await getSources?.();
        const list = Array.isArray(answer) ? answer : answer?.data;
        return Array.isArray(list) ? list : [];
      }),
      quiet(() => query('SELECT * FROM category_folders ORDER BY display_order', [])),
      quiet(() => query('SELECT * FROM custom_groups ORDER BY display_order', [])),
      quiet(() => query('SELECT * FROM custom_playlists ORDER BY display_order', [])),
      quiet(() => query('SELECT * FROM playlist_category_links', [])),
      quiet(() => query('SELECT value FROM prefs WHERE key = ?', ['sidebar_sources_order'])),
    ]);
    let sidebarOrder = [];
    try {
      const parsed = JSON.parse(prefs[0]?.value ?? '[]');
      if (Array.isArray(parsed)) sidebarOrder = parsed.map(String);
    } catch {
      sidebarOrder = [];
    }
    return buildRemoteCategoryTree({
      categories, sources, folders, customGroups, playlists, links, sidebarOrder, sortOrder,
      pinnedCategories: readList('kemra:pinnedCategories'),
      pinnedFolders: readList('kemra:pinnedFolders'),
      customizedSources: readList('kemra:customizedCategorySortOrders'),
    });
  } catch {
    return emptyCategoryTree();
  }
}
