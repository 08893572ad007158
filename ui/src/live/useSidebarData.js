import { useEffect, useMemo, useState } from 'react';
import {
  getRecentChannels, onRecentChannelsUpdate, useCategoriesBySource, useEnabledSourceIds, useSourceNames,
} from '../epg/index.js';
import { db as libraryDb } from '../library/index.js';
import { libraryAccess } from '../library/access/index.js';
import { useLiveQuery } from '../library/useLiveQuery.js';
import { individualCounts, manualCategoryCounts } from './rows.js';
import {
  favoriteTotal, loadCategoryNames, loadCustomGroups, loadFavoriteCounts, loadFolders, loadIndividualRows, loadLinks,
  loadOwnerOrder, loadPlaylists,
} from './sidebarData.js';

const NONE = [];
const EMPTY_MAP = new Map();

function useRecentCount() {
  const [count, setCount] = useState(() => getRecentChannels().length);
  useEffect(() => onRecentChannelsUpdate(() => setCount(getRecentChannels().length)), []);
  return count;
}

/**
 * Everything the category strip shows, each part read again when its tables
 * change. Counts read as 0 and lists as empty until their first read.
 */
export function useSidebarData({ db = libraryDb, access = libraryAccess } = {}) {
  const query = (sql, values) => db.query(sql, values);
  const enabledSourceIds = useEnabledSourceIds();
  const enabledKey = enabledSourceIds ? [...enabledSourceIds].sort().join(',') : null;
  const groups = useCategoriesBySource();
  const sourceNames = useSourceNames();
  const customGroups = useLiveQuery(() => loadCustomGroups(query), ['sidebarGroups'], NONE, 0,
    ['custom_groups', 'custom_group_channels']);
  const favoriteCounts = useLiveQuery(() => loadFavoriteCounts(query), ['sidebarFavorites'], EMPTY_MAP, 0, 'channels');
  const playlists = useLiveQuery(() => loadPlaylists(query), ['sidebarPlaylists'], NONE, 0, 'custom_playlists');
  const links = useLiveQuery(() => loadLinks(query), ['sidebarLinks'], NONE, 0, 'playlist_category_links');
  const folders = useLiveQuery(() => loadFolders(query), ['sidebarFolders'], NONE, 0, 'category_folders');
  const individualRows = useLiveQuery(() => loadIndividualRows(query), ['sidebarIndividual'], NONE, 0,
    'playlist_individual_channels');
  const categoryNames = useLiveQuery(() => loadCategoryNames(query), ['sidebarCategoryNames'], EMPTY_MAP, 0, 'categories');
  const ownerOrder = useLiveQuery(() => loadOwnerOrder(query), ['sidebarOwnerOrder'], null, 0, 'prefs');
  const watchlistCount = useLiveQuery(() => access.getWatchlistCount(enabledSourceIds ?? undefined),
    ['sidebarWatchlist', enabledKey], 0, 0, 'watchlist');
  const recentCount = useRecentCount();

  const counts = useMemo(() => individualCounts(individualRows), [individualRows]);
  const manualCounts = useMemo(() => manualCategoryCounts(individualRows, links), [individualRows, links]);
  const allChannelsCount = useMemo(
    () => groups.reduce((sum, group) => sum + group.categories.reduce((n, c) => n + Number(c.channelCount ?? 0), 0), 0),
    [groups],
  );

  return {
    enabledSourceIds,
    groups,
    sourceNames,
    customGroups,
    favoriteCounts,
    favoritesCount: favoriteTotal(favoriteCounts, enabledSourceIds),
    playlists,
    links,
    folders,
    individualCounts: counts,
    manualCounts,
    categoryNames,
    ownerOrder,
    watchlistCount,
    recentCount,
    allChannelsCount,
  };
}
