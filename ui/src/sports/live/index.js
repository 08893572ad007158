export {
  getCachedLiveEvents, isLiveCacheFresh, subscribeLiveEvents, liveCache, upcomingCache, isUpcomingCacheStale,
  LIVE_FRESH_MS, IDLE_FRESH_MS, LEAGUE_DUE_MS, UPCOMING_STALE_MS, setBatchPauseOverride,
} from './caches.js';
export {
  loadScoreboardForDay, loadTodayScoreboard, loadScoreboardRange, currentWindowFilter, liveFirstSort,
  fetchLeaguesInBatches, fetchLiveScores, fetchLiveScoresSubset, fetchUpcomingEvents, BATCH_SIZE, BATCH_PAUSE_MS,
} from './scoreboards.js';
export { useLiveScores, LIVE_POLL_MS } from './useLiveScores.js';
export { useUpcomingGames } from './useUpcomingGames.js';
export { useLiveSports } from './useLiveSports.js';
