export {
  useSportsSettingsStore, createSportsSettingsStore, loadSportsSettings, SPORTS_LEAGUES, sportsLeaguesByCategory,
  DEFAULT_SPORTS_LEAGUES, ENABLED_LEAGUES_PREF, LEGACY_LEAGUE_PREFS, SHOW_WORLD_CUP_PREF, AUTO_SWAP_PREF,
} from './store.js';
