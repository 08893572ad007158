// The sports data feature: the service client, its records and loaders, the
// preferences, the live score caches, favourite teams, team channel links and
// the stream search for games.
export * from './client/index.js';
export * from './records/index.js';
export * from './settings/index.js';
export * from './live/index.js';
export {
  useSportsFavoritesStore, createSportsFavoritesStore, useFavoriteTeams, useIsFavoriteTeam, useFavoritesRepairPrompt,
  SPORTS_FAVORITES_STORAGE_KEY,
} from './favorites/store.js';
export { inferTeamLeague, teamLeagueOf } from './favorites/inference.js';
export {
  useTeamChannelLinksStore, createTeamChannelLinksStore, useAllTeamLinks, useLinksOfTeam, teamKey, linkId,
} from './links/linkStore.js';
export { scoreChannelForTeam, shouldAutoAssign } from './links/scoring.js';
export {
  findChannelCandidates, suggestLeagueLinks, searchChannelsByText, createChannelSearch,
} from './links/candidates.js';
export { splitTeamName, teamNickname, TEAM_CITY_PREFIXES, CHANNEL_NOISE_WORDS } from './links/names.js';
export {
  useLeagueAutoLinkConfigStore, createLeagueAutoLinkConfigStore, DEFAULT_AUTOLINK_CONFIG,
} from './links/autoLinkConfig.js';
export {
  analyseTeamName, collegeSchoolName, gameSearchQueries, gameSearchLabel, CLUB_PREFIXES, COLLEGE_SCHOOL_NAMES,
} from './streams/gameQueries.js';
export {
  findGameStreams, prefetchGameStreams, getGameStreams, createGameStreamSearch,
} from './streams/gameStreams.js';
export { useSportsSearchConfigStore, createSportsSearchConfigStore } from './streams/searchConfig.js';
// The game details and the team logo the sports overlays over the player draw, from their own files: the
// screens' door brings the player's views, which reach back here.
export { GameDetailModal as SportsEventDetail } from './screens/detail/GameDetailModal.jsx';
export { TeamLogo } from './screens/cards/TeamLogo.jsx';
export { winningSide } from './screens/cards/display.js';
