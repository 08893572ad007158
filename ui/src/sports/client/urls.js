// Addresses of the sports service's answers. Every builder takes a league key
// and gives null for a key outside the league table.
import { endpoint } from '../../platform/endpoints.js';
import { leagueInfo } from './leagues.js';

const pad2 = (n) => String(n).padStart(2, '0');

/** YYYYMMDD of the day's local calendar date. */
export function localDateDigits(day) {
  const d = new Date(day);
  return `${d.getFullYear()}${pad2(d.getMonth() + 1)}${pad2(d.getDate())}`;
}

/** YYYYMMDD of the instant's UTC date. */
export function utcDateDigits(instant) {
  const d = new Date(instant);
  return `${d.getUTCFullYear()}${pad2(d.getUTCMonth() + 1)}${pad2(d.getUTCDate())}`;
}

function siteBase(key, api = 'site/v2') {
  const info = leagueInfo(key);
  return info ? `${endpoint('espn_site')}/apis/${api}/sports/${info.sport}/${info.league}` : null;
}

const withPath = (base, path) => (base === null ? null : `${base}${path}`);

/**
 * Today's scoreboard; `{day}` that local calendar day's; `{from, to}` the UTC
 * dates of the two instants, both included.
 */
export function scoreboardUrl(key, { day, from, to } = {}) {
  const base = withPath(siteBase(key), '/scoreboard');
  if (base === null) return null;
  if (from !== undefined && to !== undefined) return `${base}?dates=${utcDateDigits(from)}-${utcDateDigits(to)}`;
  if (day !== undefined) return `${base}?dates=${localDateDigits(day)}`;
  return base;
}

export const teamsUrl = (key) => withPath(siteBase(key), '/teams');

export const teamUrl = (key, teamId, { roster = false } = {}) =>
  withPath(siteBase(key), `/teams/${encodeURIComponent(teamId)}${roster ? '?enable=roster' : ''}`);

export const teamScheduleUrl = (key, teamId) => withPath(siteBase(key), `/teams/${encodeURIComponent(teamId)}/schedule`);

export const teamDepthChartsUrl = (key, teamId) =>
  withPath(siteBase(key), `/teams/${encodeURIComponent(teamId)}/depthcharts`);

export const standingsUrl = (key) => withPath(siteBase(key, 'v2'), '/standings');

export const leagueNewsUrl = (key, limit = 20) => withPath(siteBase(key), `/news?limit=${limit}`);

export const teamNewsUrl = (key, teamId) => withPath(siteBase(key), `/news?team=${encodeURIComponent(teamId)}`);

export const leagueLeadersUrl = (key) => withPath(siteBase(key, 'site/v3'), '/leaders');

export const gameSummaryUrl = (key, eventId) => withPath(siteBase(key), `/summary?event=${encodeURIComponent(eventId)}`);

export const rankingsUrl = (key) => withPath(siteBase(key), '/rankings');

/** The athlete, or with `part` its "overview", "stats" or "gamelog". */
export const athleteUrl = (key, athleteId, part) =>
  withPath(siteBase(key, 'common/v3'), `/athletes/${encodeURIComponent(athleteId)}${part ? `/${part}` : ''}`);

export function leagueInformationUrl(key) {
  const info = leagueInfo(key);
  return info ? `${endpoint('espn_core')}/v2/sports/${info.sport}/leagues/${info.league}` : null;
}

export function teamSeasonLeadersUrl(key, year, teamId) {
  const league = leagueInformationUrl(key);
  return league === null ? null : `${league}/seasons/${year}/types/2/teams/${encodeURIComponent(teamId)}/leaders`;
}
