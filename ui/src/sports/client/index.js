export {
  LeagueInfo, LEAGUE_KEYS, CATEGORY_NAMES, DEFAULT_LIVE_LEAGUES, DEFAULT_UPCOMING_LEAGUES, leagueInfo, categoryName,
  allLeagues, leagueCategories, leaguesOfCategory, leaguesForSportName,
} from './leagues.js';
export {
  scoreboardUrl, teamsUrl, teamUrl, teamScheduleUrl, teamDepthChartsUrl, standingsUrl, leagueNewsUrl, teamNewsUrl,
  leagueLeadersUrl, gameSummaryUrl, rankingsUrl, athleteUrl, leagueInformationUrl, teamSeasonLeadersUrl,
  localDateDigits, utcDateDigits,
} from './urls.js';
export {
  fetchSportsJson, createSportsFetcher, normalizeSportsUrl, sportsResponseCacheSize, DEFAULT_TTL_MS,
  REQUEST_TIMEOUT_MS, MAX_CACHED_RESPONSES,
} from './fetch.js';
export { teamLogoUrl, athleteHeadshotUrl, loadLeagueLogos, clearSportsImageCaches, LEAGUE_LOGOS_KEY } from './images.js';
export { loadLeagueTeams, TEAMS_CACHE_PREFIX, TEAMS_TTL_MS } from './teams.js';
