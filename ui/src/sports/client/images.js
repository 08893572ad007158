// Logo and headshot addresses, and the league logos kept in local storage.
import { endpoint } from '../../platform/endpoints.js';
import { fetchSportsJson } from './fetch.js';
import { LEAGUE_KEYS } from './leagues.js';
import { leagueInformationUrl } from './urls.js';
import { readStored, removeStoredWhere, writeStored } from './storage.js';

export const LEAGUE_LOGOS_KEY = 'sports_league_logos_cache_v3';
const LOGO_BATCH = 6;
const YEAR_MS = 365 * 86_400_000;

const NO_LOGO_IDS = new Set(['TBD', 'field', 'session', 'session2']);
const NCAA = ['college-football', 'mens-college-basketball', 'womens-college-basketball'];
const RUGBY = ['rugby-180659', 'rugby-164205', 'rugby-267979', 'rugby-242041', 'rugby-270559', 'rugby-league-3'];
const LOGO_SEGMENT = {
  nfl: 'nfl', nba: 'nba', wnba: 'wnba', mlb: 'mlb', nhl: 'nhl', ufc: 'mma', pga: 'golf', lpga: 'golf',
  atp: 'tennis', wta: 'tennis', f1: 'racing', nascar: 'racing', indycar: 'racing', afl: 'afl',
  ...Object.fromEntries(NCAA.map((key) => [key, 'ncaa'])),
  ...Object.fromEntries(RUGBY.map((key) => [key, 'rugby/teams'])),
};
// The logo files of AFL teams are named by club abbreviation, not team id.
const AFL_FILES = {
  1: 'fre', 2: 'melb', 3: 'wce', 4: 'syd', 5: 'nmfc', 6: 'wb', 7: 'port', 8: 'gws', 9: 'carl',
  10: 'suns', 11: 'bl', 12: 'rich', 13: 'haw', 14: 'geel', 15: 'adel', 16: 'ess', 17: 'coll', 18: 'stk',
};

/** The logo address of a team whose record brings none, or undefined. */
export function teamLogoUrl(teamId, leagueKey) {
  const id = teamId === undefined || teamId === null ? '' : String(teamId);
  if (id === '' || NO_LOGO_IDS.has(id)) return undefined;
  const segment = String(leagueKey).startsWith('soccer-') ? 'soccer' : LOGO_SEGMENT[leagueKey];
  if (!segment) return undefined;
  let file = id;
  if (leagueKey === 'afl') {
    file = Object.hasOwn(AFL_FILES, id) ? AFL_FILES[id] : undefined;
    if (!file) return undefined;
  }
  return `${endpoint('espn_cdn')}/i/teamlogos/${segment}/500/${file}.png`;
}

/** The picture of an athlete whose record brings no headshot. */
export function athleteHeadshotUrl(sport, athleteId) {
  return `${endpoint('espn_cdn')}/i/headshots/${sport}/players/full/${athleteId}.png`;
}

function pickLogo(answer) {
  const logos = Array.isArray(answer?.logos) ? answer.logos : [];
  if (logos.length === 0) return undefined;
  const dark = logos.find((logo) => Array.isArray(logo?.rel) && logo.rel.includes('dark'));
  return (dark ?? logos[0])?.href;
}

/** League key -> logo address for the keys (all leagues when none are given). */
export async function loadLeagueLogos(keys) {
  const wanted = Array.isArray(keys) && keys.length > 0 ? keys : LEAGUE_KEYS;
  const stored = readStored(LEAGUE_LOGOS_KEY);
  const cached = stored && typeof stored.data === 'object' && stored.data !== null ? stored.data : {};
  const missing = wanted.filter((key) => !Object.hasOwn(cached, key));
  if (missing.length === 0) return cached;
  const merged = { ...cached };
  for (let i = 0; i < missing.length; i += LOGO_BATCH) {
    const batch = missing.slice(i, i + LOGO_BATCH);
    const answers = await Promise.all(batch.map((key) => {
      const url = leagueInformationUrl(key);
      return url === null ? null : fetchSportsJson(url, { ttlMs: YEAR_MS, quiet: true });
    }));
    batch.forEach((key, j) => {
      const href = pickLogo(answers[j]);
      if (href) merged[key] = href;
    });
  }
  writeStored(LEAGUE_LOGOS_KEY, { data: merged, timestamp: Date.now() });
  return merged;
}

/** Forgets the stored team lists and logos. */
export function clearSportsImageCaches() {
  removeStoredWhere((key) => ['sports_teams_cache_', 'sports_league_logos_', 'sports_logo_'].some((prefix) => key.startsWith(prefix)));
}
