// The sports data feature: what other parts of the page use of it.
export {
  useSportsFavoritesStore, createSportsFavoritesStore, useFavoriteTeams, useIsFavoriteTeam, useFavoritesRepairPrompt,
  SPORTS_FAVORITES_STORAGE_KEY,
} from './favorites/store.js';
export { inferTeamLeague, teamLeagueOf } from './favorites/inference.js';
