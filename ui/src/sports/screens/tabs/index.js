// The Live Now and Upcoming tabs of the sports hub.
export { LiveScoresTab, useEnabledLeagues } from './LiveScoresTab.jsx';
export { UpcomingGamesTab } from './UpcomingGamesTab.jsx';
export { updatedAgoText, groupByLeague, groupByDay, filterByCategory } from './grouping.js';
