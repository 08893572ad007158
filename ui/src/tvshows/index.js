// The TV shows feature's door: what other features and the app root may use.
export { default as TvCalendarPage } from './TvCalendarPage.jsx';
export { default as TvCalendarSettingsTab } from './TvCalendarSettingsTab.jsx';
export { isEpisodeCacheStale } from './episodeCache.js';
export { tvmazeRequestQueue } from './requestQueue.js';
export { default as ShowDetailsModal } from './details/ShowDetailsModal.jsx';
export { default as ShowNotificationsModal } from './details/ShowNotificationsModal.jsx';
export { handOverWatchlistEpisodes } from './details/handOver.js';
export { isUpcomingEpisode, upcomingEpisodes } from './upcoming.js';
