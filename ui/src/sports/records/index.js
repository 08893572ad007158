export {
  normalizeSportsEvent, statusOf, scoreOf, isLiveOrStarted, liveStatusText, eventSignature, eventListsEqual,
  formatGameTime, formatGameDay, formatGameDayTime,
} from './events.js';
export { gameSummaryOf, loadGameSummary } from './summary.js';
export { toLeagueTeam } from './leagueTeam.js';
