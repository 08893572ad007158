// The page's sync module: one engine over the page's library and shell.

import { createSyncServices } from './services.js';

export { withSyncGate } from '../library/events.js';
export { resolveSourceUserAgent } from './userAgent.js';
export { syncLog } from './syncLog.js';
export { epgImportApi, createChannelMappings, formatProgress } from './epgImportApi.js';
export { buildEpgUrlCandidates } from './epgUrls.js';
export { createSyncEngine } from './engine.js';
export { createSyncContext } from './context.js';
export { GLOBAL_FEED_PREFIX, sortLinks } from './globalLinks.js';

export { createSyncServices } from './services.js';
export { isTmdbMatchStale, mapStalkerSeriesRow, mergeSearchCategoryIds } from './stalkerCatalogue.js';
export { normalizeMovieRow, normalizeSeriesRow } from './vodRows.js';

export const syncEngine = createSyncServices();

export const {
  syncSource, syncAllSources, markSourceDeleted, isEpgStale, isVodStale, enrichM3uWithXtreamCatchup,
  syncVodForSource, syncAllVod, syncVodMovies, syncVodSeries, fetchVodProviderTmdbId, fetchVodProviderTrailerInfo,
  syncStalkerEpg, syncStalkerShortEpg, clearChannelSyncCache, syncStalkerCategory, syncSeriesEpisodes,
  storeStalkerServerSearchHits, applyGlobalEpgToSource, syncAllStaleGlobalEpgLinks, syncGlobalEpgLinkStandalone,
  cleanupGlobalEpgCache, clearEpgCacheOnly,
} = syncEngine;
