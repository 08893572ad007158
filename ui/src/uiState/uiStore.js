import { create } from 'zustand';
import { readMirror, writeMirror } from '../platform/mirror.js';

function readLocal(key) {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeLocal(key, value) {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // the value still lives in the store for this page
  }
}

function integerOr(text, fallback) {
  const value = Number.parseInt(text, 10);
  return Number.isFinite(value) ? value : fallback;
}

function mirroredGuidePreferences() {
  const mirror = readMirror();
  const epgView = mirror.epgView === 'alternate' || mirror.epgView === 'traditional' ? mirror.epgView : 'traditional';
  let epgThreeColumn = false;
  if (typeof mirror.epgThreeColumn === 'boolean') epgThreeColumn = mirror.epgThreeColumn;
  else if (typeof mirror.epgSmarters === 'boolean') epgThreeColumn = mirror.epgSmarters;
  return { epgView, epgThreeColumn };
}

// Fields whose setter only replaces the value.
const PLAIN_FIELDS = {
  moviesSelectedCategory: null,
  moviesSelectedItem: null,
  moviesSearchQuery: '',
  seriesSelectedCategory: null,
  seriesSelectedItem: null,
  seriesSearchQuery: '',
  seriesSelectedSeason: undefined,
  sportsSelectedTab: 'live',
  sportsSelectedLeague: null,
  channelSyncing: false,
  vodSyncing: false,
  tmdbMatching: false,
  cacheClearing: false,
  syncStatusMessage: null,
  syncProgress: null,
  channelSortOrder: 'provider',
  channelSortOrderMigrated: false,
  categorySortOrder: 'default',
  epgVisibleHours: 'auto',
  epgClockFormat: '12h',
  epgShowDate: false,
  includeAllChannelsToPlaylist: false,
  navHiddenTabs: [],
  epgHiddenButtons: [],
  stremioActiveMeta: null,
  stremioActivePersonId: null,
  stremioSelectedAddonId: null,
  stremioSelectedCatalogId: null,
  stremioSelectedCatalogType: null,
  stremioSelectedCloudCatalogKey: null,
  stremioSearchQuery: '',
  stremioSelectedSeason: undefined,
  stremioPreselectVideoId: null,
  traktCatalogRefreshToken: 0,
  nuvioActiveMeta: null,
  nuvioActivePersonId: null,
  nuvioSelectedFolder: null,
  nuvioSelectedFolderCollectionTitle: '',
  nuvioPreselectVideoId: null,
  nuvioHasUnsavedHomeLayout: false,
  nuvioTabSaveFn: null,
};

const setterName = (field) => `set${field.charAt(0).toUpperCase()}${field.slice(1)}`;

const STREMIO_TOP_VIEWS = new Set(['home', 'library', 'calendar', 'settings', 'search']);
const NUVIO_TOP_VIEWS = new Set(['home', 'library', 'collections', 'addons', 'scrapers', 'settings']);

// What a navigation stack entry shows.
function stremioEntryState(entry) {
  return {
    stremioView: entry.view,
    stremioActiveMeta: entry.view === 'detail' ? entry.meta ?? null : null,
    stremioActivePersonId: entry.view === 'person' ? entry.personId ?? null : null,
  };
}

// A Nuvio detail page is drawn over the current page, so it leaves the view as it is.
function nuvioEntryState(entry) {
  if (entry.view === 'detail') return { nuvioActiveMeta: entry.meta ?? null, nuvioActivePersonId: null };
  if (entry.view === 'person') return { nuvioActiveMeta: null, nuvioActivePersonId: entry.personId ?? null, nuvioView: 'person' };
  return { nuvioActiveMeta: null, nuvioActivePersonId: null, nuvioView: entry.view };
}

/** Transient view state the app root and several views share. */
export const useUIStore = create((set, get) => ({
  ...structuredClone(PLAIN_FIELDS),
  ...Object.fromEntries(Object.keys(PLAIN_FIELDS).map((field) => [setterName(field), (value) => set({ [field]: value })])),
  ...mirroredGuidePreferences(),
  sidebarDragHotkey: readLocal('sidebar_drag_hotkey') ?? 'Control',
  stremioPosterSize: integerOr(readLocal('stremioPosterSize'), 150),
  nuvioPosterSize: integerOr(readLocal('nuvioPosterSize'), 150),
  sportsSelectedChannels: {},
  stremioCatalogScrollPositions: {},
  stremioView: 'home',
  stremioHistory: [{ view: 'home' }],
  nuvioView: 'home',
  nuvioHistory: [{ view: 'home' }],

  setEpgView(epgView) {
    writeMirror({ ...readMirror(), epgView });
    set({ epgView });
  },
  setEpgThreeColumn(epgThreeColumn) {
    writeMirror({ ...readMirror(), epgThreeColumn });
    set({ epgThreeColumn });
  },
  setSidebarDragHotkey(sidebarDragHotkey) {
    writeLocal('sidebar_drag_hotkey', sidebarDragHotkey);
    set({ sidebarDragHotkey });
  },
  setStremioPosterSize(size) {
    writeLocal('stremioPosterSize', String(size));
    set({ stremioPosterSize: size });
  },
  setNuvioPosterSize(size) {
    writeLocal('nuvioPosterSize', String(size));
    set({ nuvioPosterSize: size });
  },
  setSportsSelectedChannel(key, channel) {
    set({ sportsSelectedChannels: { ...get().sportsSelectedChannels, [key]: channel } });
  },
  setStremioCatalogScrollPosition(key, position) {
    set({ stremioCatalogScrollPositions: { ...get().stremioCatalogScrollPositions, [key]: position } });
  },

  setStremioView(view) {
    if (STREMIO_TOP_VIEWS.has(view)) get().stremioReset(view);
    else set({ stremioView: view });
  },
  stremioNavigate(entry) {
    set({ stremioHistory: [...get().stremioHistory, entry], ...stremioEntryState(entry) });
  },
  stremioGoBack() {
    const history = get().stremioHistory;
    if (history.length <= 1) return;
    const remaining = history.slice(0, -1);
    set({ stremioHistory: remaining, ...stremioEntryState(remaining[remaining.length - 1]) });
  },
  stremioReset(view) {
    set({ stremioHistory: [{ view }], stremioView: view, stremioActiveMeta: null, stremioActivePersonId: null });
  },

  setNuvioView(view) {
    if (NUVIO_TOP_VIEWS.has(view)) {
      set({ nuvioHistory: [{ view }], nuvioView: view, nuvioActiveMeta: null, nuvioActivePersonId: null });
    } else {
      set({ nuvioView: view });
    }
  },
  nuvioNavigate(entry) {
    set({ nuvioHistory: [...get().nuvioHistory, entry], ...nuvioEntryState(entry) });
  },
  nuvioGoBack() {
    const history = get().nuvioHistory;
    if (history.length <= 1) return;
    const remaining = history.slice(0, -1);
    set({ nuvioHistory: remaining, ...nuvioEntryState(remaining[remaining.length - 1]) });
  },
}));

const select = (field) => () => useUIStore((state) => state[field]);

export const useMoviesCategory = select('moviesSelectedCategory');
export const useSetMoviesCategory = select('setMoviesSelectedCategory');
export const useMoviesSelectedItem = select('moviesSelectedItem');
export const useSetMoviesSelectedItem = select('setMoviesSelectedItem');
export const useMoviesSearchQuery = select('moviesSearchQuery');
export const useSetMoviesSearchQuery = select('setMoviesSearchQuery');
export const useSeriesCategory = select('seriesSelectedCategory');
export const useSetSeriesCategory = select('setSeriesSelectedCategory');
export const useSeriesSelectedItem = select('seriesSelectedItem');
export const useSetSeriesSelectedItem = select('setSeriesSelectedItem');
export const useSeriesSearchQuery = select('seriesSearchQuery');
export const useSetSeriesSearchQuery = select('setSeriesSearchQuery');
export const useSeriesSelectedSeason = select('seriesSelectedSeason');
export const useSetSeriesSelectedSeason = select('setSeriesSelectedSeason');
export const useChannelSyncing = select('channelSyncing');
export const useSetChannelSyncing = select('setChannelSyncing');
export const useVodSyncing = select('vodSyncing');
export const useSetVodSyncing = select('setVodSyncing');
export const useTmdbMatching = select('tmdbMatching');
export const useCacheClearing = select('cacheClearing');
export const useSetCacheClearing = select('setCacheClearing');
export const useSyncStatusMessage = select('syncStatusMessage');
export const useSetSyncStatusMessage = select('setSyncStatusMessage');
export const useSyncProgress = select('syncProgress');
export const useSetSyncProgress = select('setSyncProgress');
export const useChannelSortOrder = select('channelSortOrder');
export const useSetChannelSortOrder = select('setChannelSortOrder');
export const useChannelSortOrderMigrated = select('channelSortOrderMigrated');
export const useSetChannelSortOrderMigrated = select('setChannelSortOrderMigrated');
export const useCategorySortOrder = select('categorySortOrder');
export const useSetCategorySortOrder = select('setCategorySortOrder');
export const useEpgView = select('epgView');
export const useSetEpgView = select('setEpgView');
export const useEpgThreeColumn = select('epgThreeColumn');
export const useSetEpgThreeColumn = select('setEpgThreeColumn');
export const useEpgVisibleHours = select('epgVisibleHours');
export const useSetEpgVisibleHours = select('setEpgVisibleHours');
export const useEpgClockFormat = select('epgClockFormat');
export const useSetEpgClockFormat = select('setEpgClockFormat');
export const useEpgShowDate = select('epgShowDate');
export const useSetEpgShowDate = select('setEpgShowDate');
export const useIncludeAllChannelsToPlaylist = select('includeAllChannelsToPlaylist');
export const useSetIncludeAllChannelsToPlaylist = select('setIncludeAllChannelsToPlaylist');
export const useSidebarDragHotkey = select('sidebarDragHotkey');
export const useSetSidebarDragHotkey = select('setSidebarDragHotkey');
export const useSportsSelectedTab = select('sportsSelectedTab');
export const useSetSportsSelectedTab = select('setSportsSelectedTab');
export const useSportsSelectedChannels = select('sportsSelectedChannels');
export const useSetSportsSelectedChannel = select('setSportsSelectedChannel');
export const useStremioView = select('stremioView');
export const useSetStremioView = select('setStremioView');
export const useStremioSelectedAddonId = select('stremioSelectedAddonId');
export const useSetStremioSelectedAddonId = select('setStremioSelectedAddonId');
export const useStremioSelectedCatalogId = select('stremioSelectedCatalogId');
export const useSetStremioSelectedCatalogId = select('setStremioSelectedCatalogId');
export const useStremioSelectedCatalogType = select('stremioSelectedCatalogType');
export const useSetStremioSelectedCatalogType = select('setStremioSelectedCatalogType');
export const useStremioActiveMeta = select('stremioActiveMeta');
export const useSetStremioActiveMeta = select('setStremioActiveMeta');
export const useStremioSearchQuery = select('stremioSearchQuery');
export const useSetStremioSearchQuery = select('setStremioSearchQuery');
export const useStremioSelectedSeason = select('stremioSelectedSeason');
export const useSetStremioSelectedSeason = select('setStremioSelectedSeason');
export const useStremioPreselectVideoId = select('stremioPreselectVideoId');
export const useSetStremioPreselectVideoId = select('setStremioPreselectVideoId');
export const useStremioCatalogScrollPositions = select('stremioCatalogScrollPositions');
export const useSetStremioCatalogScrollPosition = select('setStremioCatalogScrollPosition');
export const useTraktCatalogRefreshToken = select('traktCatalogRefreshToken');
export const useSetTraktCatalogRefreshToken = select('setTraktCatalogRefreshToken');
export const useStremioSelectedCloudCatalogKey = select('stremioSelectedCloudCatalogKey');
export const useSetStremioSelectedCloudCatalogKey = select('setStremioSelectedCloudCatalogKey');
export const useStremioActivePersonId = select('stremioActivePersonId');
export const useStremioNavigate = select('stremioNavigate');
export const useStremioGoBack = select('stremioGoBack');
export const useNuvioView = select('nuvioView');
export const useSetNuvioView = select('setNuvioView');
export const useNuvioActiveMeta = select('nuvioActiveMeta');
export const useSetNuvioActiveMeta = select('setNuvioActiveMeta');
export const useNuvioSelectedFolder = select('nuvioSelectedFolder');
export const useSetNuvioSelectedFolder = select('setNuvioSelectedFolder');
export const useNuvioSelectedFolderCollectionTitle = select('nuvioSelectedFolderCollectionTitle');
export const useSetNuvioSelectedFolderCollectionTitle = select('setNuvioSelectedFolderCollectionTitle');
export const useNuvioPreselectVideoId = select('nuvioPreselectVideoId');
export const useSetNuvioPreselectVideoId = select('setNuvioPreselectVideoId');
export const useNuvioActivePersonId = select('nuvioActivePersonId');
export const useSetNuvioActivePersonId = select('setNuvioActivePersonId');
export const useNuvioNavigate = select('nuvioNavigate');
export const useNuvioGoBack = select('nuvioGoBack');
export const useNuvioHasUnsavedHomeLayout = select('nuvioHasUnsavedHomeLayout');
export const useNuvioTabSaveFn = select('nuvioTabSaveFn');

export default useUIStore;
