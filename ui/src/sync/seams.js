// Hands the automatic refresh, the start-up work and the guide their sync
// operations. The engine loads on the first call: the home screen does not
// need it, and a profile without sources never calls it.
import { provideStartupSeams } from '../bootstrap/seams.js';
import { clearLiveQueryCache } from '../library/useLiveQuery.js';
import { provideAppSeams } from '../app/seams.js';

let engine = null;
const loadEngine = () => {
  engine ??= import('./index.js');
  return engine;
};
const onFirstCall = (name) => async (...args) => (await loadEngine())[name](...args);

export function installSyncSeams() {
  provideStartupSeams({
    isEpgStale: onFirstCall('isEpgStale'),
    isVodStale: onFirstCall('isVodStale'),
    syncSource: onFirstCall('syncSource'),
    syncVodForSource: onFirstCall('syncVodForSource'),
    syncAllStaleGlobalEpgLinks: onFirstCall('syncAllStaleGlobalEpgLinks'),
    clearSyncCache: clearLiveQueryCache,
  });
  provideAppSeams({ syncStalkerShortEpg: onFirstCall('syncStalkerShortEpg') });
}
