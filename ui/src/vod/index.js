// The VOD feature's door: what other features and the app root may use.

// Stores and playlist items.
export {
  useVodPlaylistsStore, useVodPlaybackQueueStore, useVodPlaylistProgressStore, useVodFavoritesStore,
  useVodMetadataOverridesStore, getPlaylistQueue, getPlaylistsStore, usePlaylistQueue, useQueueProgress,
  usePlaylistProgress, recordQueueProgress, markPlaylistItemStarted, refreshPlaylistItem, applyRefreshedItems,
  refreshAllPlaylistItems, startPlaylist, playlistQueueSink, readAppKvSync, readAppKv, writeAppKv, migrateAppKvKey,
  bindStoreToAppKv,
} from './stores/index.js';
export {
  isSameQueueItem, currentQueueItem, mergePlaylistProgress, lastWatchedPlaylistItem, sortPlaylistsByLastWatched,
  isPlaylistItemHidden, playlistItemToPlayRequest,
} from './stores/playlistItems.js';
export { overrideKey, applyOverride } from './stores/overridesStore.js';
export { playlistFlag } from './stores/playlistsStore.js';
export { readListShape } from './stores/appKv.js';

// Metadata: TMDB, TVmaze, rating posters and the enrichment of library rows.
export * from './metadata/index.js';

// The Movies and Series pages, and the text order the on-demand lists share.
export { default as VodPage, STALKER_SEARCH } from './browser/VodPage.jsx';
export { default as PosterSizeSlider } from './browser/PosterSizeSlider.jsx';
export { useScrollMemory } from './browser/scrollMemory.js';
export { compareText, textCollator } from './browser/textOrder.js';

// Streaming-service catalogues, the metadata addon's home rows and hero, and the hover card.
export {
  STREAMING_SERVICES, findStreamingService, providerFilter, serviceLogo,
} from './streamingServices.js';
export {
  ServiceTilesRow, ServiceCatalogView, HoverDetailsProvider, HoverCard, useHoverCardHandlers, useAddonCatalogRow,
  usePopularRow, useNewReleasesRow, useFeaturedRow, useHeroItems, categoriesFor, findMetadataAddon, toHomeItem,
  VodHero, VodHomeRows, VodServiceCatalog, StremioServiceRail, AddonSourcesContext, createCatalogueSlots,
  AddonPagePerson,
} from './catalogues/index.js';

// The Stalker server search (VodPage's `StalkerSearch` slot).
export { StalkerServerSearchView, searchStalkerServer, useStalkerSearchStore } from './stalkerSearch/index.js';

// Details of a movie or series, its dialogs and the person view.
export {
  VodDetails, VodPerson, MovieDetailsView, SeriesDetailsView, AddToPlaylistDialog, MetadataEditorDialog, SeasonDownloadDialog, PersonView,
  useMediaInfo, useVodTrailer, useSeriesEpisodes, useVodMovie, useVodSeries, mediaInfoFromProvider, probeRemoteFileSize,
} from './details/index.js';
