// League team lists, kept a week in local storage.
import { toLeagueTeam } from '../records/leagueTeam.js';
import { fetchSportsJson } from './fetch.js';
import { leagueInfo } from './leagues.js';
import { teamsUrl } from './urls.js';
import { readStored, removeStored, writeStored } from './storage.js';

export const TEAMS_CACHE_PREFIX = 'sports_teams_cache_v2_';
export const TEAMS_TTL_MS = 7 * 86_400_000;
// The service lists an extra AFL entry, id 19, that is no club of the league.
const AFL_CLUBS = 18;
const AFL_STRAY_ID = '19';

const listOf = (value) => (Array.isArray(value) ? value : []);

function cachedTeams(key) {
  const storageKey = TEAMS_CACHE_PREFIX + key;
  const entry = readStored(storageKey);
  if (!entry || !Array.isArray(entry.data)) return null;
  if (key === 'afl' && (entry.data.length > AFL_CLUBS || entry.data.some((team) => String(team?.id) === AFL_STRAY_ID))) {
    removeStored(storageKey);
    return null;
  }
  const timestamp = typeof entry.timestamp === 'number' ? entry.timestamp : 0;
  if (Date.now() - timestamp >= TEAMS_TTL_MS) {
    removeStored(storageKey);
    return null;
  }
  if (entry.data.length === 0) return null;
  return entry.data.map((team) => (team.leagueId ? team : { ...team, leagueId: key }));
}

/** The teams of a league (`LeagueTeam` records); empty when unknown or unreachable. */
export async function loadLeagueTeams(key) {
  const cached = cachedTeams(key);
  if (cached) return cached;
  if (!leagueInfo(key)) return [];
  const answer = await fetchSportsJson(teamsUrl(key), { ttlMs: TEAMS_TTL_MS });
  const teams = [];
  for (const sport of listOf(answer?.sports)) {
    for (const league of listOf(sport?.leagues)) {
      for (const entry of listOf(league?.teams)) {
        const team = entry?.team;
        if (!team || (key === 'afl' && String(team.id) === AFL_STRAY_ID)) continue;
        teams.push(toLeagueTeam(team, key));
      }
    }
  }
  if (teams.length > 0) writeStored(TEAMS_CACHE_PREFIX + key, { data: teams, timestamp: Date.now() });
  return teams;
}
