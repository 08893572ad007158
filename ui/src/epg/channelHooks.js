import { useCallback, useEffect, useState } from 'react';
import { libraryAccess } from '../library/access/index.js';
import { useLiveQuery } from '../library/useLiveQuery.js';
import { useSettingsStore } from '../settings/store.js';
import Database from '../shell/sql.js';
import { channelTables, loadChannels } from './channels.js';
import { onRecentChannelsUpdate } from './recentChannels.js';
import { useEnabledSourceIds } from './sources.js';

const NONE = [];
const CHANNELS_CACHE_MS = 15_000;

/** The channel list of a live-TV selection (null for all channels), re-read when its tables change. */
export function useChannels(categoryId, sortOrder = 'alphabetical', { skip = false, refreshKey = 0 } = {}) {
  const enabledSourceIds = useEnabledSourceIds();
  const preferEpgLogos = useSettingsStore((state) => Boolean(state.epgPreferEpgLogos));
  const alphabeticalFavorites = useSettingsStore((state) => Boolean(state.alwaysSortFavoritesAlphabetically));
  const enabledKey = enabledSourceIds ? [...enabledSourceIds].sort().join(',') : null;
  const [recentVersion, setRecentVersion] = useState(0);
  useEffect(() => (categoryId === '__recent__' ? onRecentChannelsUpdate(() => setRecentVersion((v) => v + 1)) : undefined),
    [categoryId]);
  const list = useLiveQuery(() => (skip ? NONE : loadChannels(categoryId ?? null, sortOrder, {
    enabledSourceIds,
    settings: {
      epgPreferEpgLogos: preferEpgLogos,
      alwaysSortFavoritesAlphabetically: alphabeticalFavorites,
      globalEpgLinks: useSettingsStore.getState().globalEpgLinks,
    },
    openSql: (connection) => Database.load(connection),
  })), ['channels', categoryId ?? null, sortOrder, enabledKey, skip, preferEpgLogos, alphabeticalFavorites, recentVersion,
    refreshKey],
  NONE, CHANNELS_CACHE_MS, channelTables(categoryId, preferEpgLogos));
  return skip ? NONE : list;
}

// "All channels" is remembered too, so a restart does not fall back to the category chosen before it.
const ALL_CHANNELS = '__all__';

/** The remembered live-TV selection: the default category setting, else the stored "lastCategory". */
export function useSelectedCategory() {
  const defaultCategory = useSettingsStore((state) => state.defaultCategory);
  const fixed = defaultCategory && defaultCategory !== '__last__';
  const [categoryId, setCategory] = useState(fixed ? (defaultCategory === ALL_CHANNELS ? null : defaultCategory) : null);
  const [loading, setLoading] = useState(!fixed);
  useEffect(() => {
    if (fixed) return undefined;
    let cancelled = false;
    libraryAccess.getLastCategory()
      .then((value) => { if (!cancelled && value && value !== ALL_CHANNELS) setCategory(String(value)); })
      .catch(() => {})
      .finally(() => { if (!cancelled) setLoading(false); });
    return () => { cancelled = true; };
  }, [fixed]);
  const setCategoryId = useCallback((id) => {
    setCategory(id ?? null);
    Promise.resolve().then(() => libraryAccess.setLastCategory(id ? String(id) : ALL_CHANNELS)).catch(() => {});
  }, []);
  return { categoryId, setCategoryId, loading };
}
