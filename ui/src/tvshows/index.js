export { default as ShowDetailsModal } from './details/ShowDetailsModal.jsx';
export { default as ShowNotificationsModal } from './details/ShowNotificationsModal.jsx';
export { handOverWatchlistEpisodes } from './details/handOver.js';
export { isUpcomingEpisode, upcomingEpisodes } from './upcoming.js';
