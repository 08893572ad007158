// The page's sync module: one engine over the page's library and shell.

import { provideStartupSeams } from '../bootstrap/seams.js';
import { clearLiveQueryCache } from '../library/useLiveQuery.js';
import { createSyncEngine } from './engine.js';

export { withSyncGate } from '../library/events.js';
export { resolveSourceUserAgent } from './userAgent.js';
export { syncLog } from './syncLog.js';
export { epgImportApi, createChannelMappings, formatProgress } from './epgImportApi.js';
export { buildEpgUrlCandidates } from './epgUrls.js';
export { createSyncEngine } from './engine.js';
export { createSyncContext } from './context.js';

export const syncEngine = createSyncEngine();

export const {
  syncSource, syncAllSources, markSourceDeleted, isEpgStale, isVodStale, enrichM3uWithXtreamCatchup,
} = syncEngine;

/** Hands the automatic refresh and the start-up work their sync operations. */
export function installSyncSeams() {
  provideStartupSeams({ isEpgStale, isVodStale, syncSource, clearSyncCache: clearLiveQueryCache });
}
