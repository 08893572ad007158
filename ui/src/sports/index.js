// The sports data feature: the service client, its records and loaders,
// favourite teams, team channel links and the stream search for games.
export * from './client/index.js';
export {
  useSportsFavoritesStore, createSportsFavoritesStore, useFavoriteTeams, useIsFavoriteTeam, useFavoritesRepairPrompt,
  SPORTS_FAVORITES_STORAGE_KEY,
} from './favorites/store.js';
export { inferTeamLeague, teamLeagueOf } from './favorites/inference.js';
