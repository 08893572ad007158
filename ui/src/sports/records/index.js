export {
  normalizeSportsEvent, statusOf, scoreOf, isLiveOrStarted, liveStatusText, eventSignature, eventListsEqual,
  formatGameTime, formatGameDay, formatGameDayTime,
} from './events.js';
export { gameSummaryOf, loadGameSummary } from './summary.js';
export { toLeagueTeam } from './leagueTeam.js';
export {
  loadTeamDetails, loadTeamSchedule, loadStandings, groupStandingsByDivision, loadDepthCharts, loadInjuries, loadTeamNews,
  loadTeamLeaders, loadAthleteProfile, loadAthleteGameLog, loadLeagueNews, loadGolfRankings, loadTennisRankings,
  loadDriverStandings, loadLeagueLeaders,
} from './loaders.js';
export { DIVISIONS, divisionOf } from './divisions.js';
