import { useLiveQuery } from '../library/useLiveQuery.js';
import { useSettingsStore } from '../settings/store.js';
import Database from '../shell/sql.js';
import { searchChannels, searchPrograms } from './librarySearch.js';
import { useEnabledSourceIds, useSourceNames } from './sources.js';

const NONE = [];
const CHANNEL_TABLES = [
  'channels', 'categories', 'playlist_category_links', 'playlist_individual_channels', 'custom_playlists',
  'epg_channel_overrides',
];

const keyOf = (set) => (set ? [...set].sort().join(',') : null);

/** Channels matching a query (two characters at least) in the enabled sources and the given scope. */
export function useChannelSearch(
  text, limit = 50, includeSourceNames = false, sortOrder = 'default', sourceIds = undefined, categoryIds = undefined,
) {
  const enabledSourceIds = useEnabledSourceIds();
  const sourceNames = useSourceNames();
  const preferEpgLogos = useSettingsStore((state) => Boolean(state.epgPreferEpgLogos));
  const tables = preferEpgLogos ? [...CHANNEL_TABLES, 'epg_channels'] : CHANNEL_TABLES;
  return useLiveQuery(() => searchChannels({
    text, limit, includeSourceNames, sortOrder, sourceIds, categoryIds, enabledSourceIds,
    sourceNames: includeSourceNames ? sourceNames : null,
    settings: { epgPreferEpgLogos: preferEpgLogos, globalEpgLinks: useSettingsStore.getState().globalEpgLinks },
    openSql: (connection) => Database.load(connection),
  }), ['channelSearch', text, limit, includeSourceNames, sortOrder, sourceIds ?? null, categoryIds ?? null,
    keyOf(enabledSourceIds), includeSourceNames && sourceNames ? [...sourceNames].length : 0, preferEpgLogos],
  NONE, 0, tables);
}

/** Programmes not yet ended whose title or subtitle matches a query, in the same scope as the channel search. */
export function useProgramSearch(text, limit = 50, sortOrder = 'default', sourceIds = undefined, categoryIds = undefined) {
  const enabledSourceIds = useEnabledSourceIds();
  return useLiveQuery(
    () => searchPrograms({ text, limit, sortOrder, sourceIds, categoryIds, enabledSourceIds, now: Date.now() }),
    ['programSearch', text, limit, sortOrder, sourceIds ?? null, categoryIds ?? null, keyOf(enabledSourceIds)],
    NONE, 0, 'programs',
  );
}
