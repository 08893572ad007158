// The figures behind the News, Leaders, Settings and World Cup screens.
import { openUrl } from '../../../shell/opener.js';

export const ALL_NEWS_LIMIT = 50;
export const PER_LEAGUE_NEWS = 10;
export const ONE_LEAGUE_NEWS = 30;
const HOUR_MS = 3_600_000;
const DAY_MS = 24 * HOUR_MS;

/** True for an http or https address, the only ones handed to the system browser. */
export function isWebAddress(url) {
  try {
    const { protocol } = new URL(String(url ?? ''));
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

/** Opens a link of a service answer in the system browser when it is a web address; others are ignored. */
export function openServiceLink(url, open = openUrl) {
  if (!isWebAddress(url)) return false;
  Promise.resolve().then(() => open(String(url))).catch(() => {});
  return true;
}

const timeOf = (article) => {
  const time = article?.published instanceof Date ? article.published.getTime() : Number.NaN;
  return Number.isFinite(time) ? time : null;
};

/** Articles newest first, those without a date after the dated ones in their order; cut to `limit`. */
export function newestFirst(articles, limit = ALL_NEWS_LIMIT) {
  return articles
    .map((article, index) => ({ article, index, time: timeOf(article) }))
    .sort((a, b) => {
      if (a.time === null || b.time === null) return a.time === null ? (b.time === null ? a.index - b.index : 1) : -1;
      return b.time - a.time || a.index - b.index;
    })
    .slice(0, limit)
    .map((entry) => entry.article);
}

/** {key, count} of the age text of an article, or {date} once it is a week old; null without a date. */
export function articleAge(published, now) {
  const time = published instanceof Date ? published.getTime() : Number.NaN;
  if (!Number.isFinite(time)) return null;
  const age = now - time;
  if (age < HOUR_MS) return { key: 'justNow' };
  if (age < DAY_MS) return { key: 'hoursAgo', count: Math.floor(age / HOUR_MS) };
  if (age < 7 * DAY_MS) return { key: 'daysAgo', count: Math.floor(age / DAY_MS) };
  return { date: new Date(time) };
}

/** The league key as a label: its first "-" made a blank, in capitals ("soccer-eng.1" -> "SOCCER ENG.1"). */
export const leagueTag = (key) => String(key ?? '').replace('-', ' ').toUpperCase();

export const LEADER_LEAGUES = Object.freeze([
  { key: 'nfl', label: 'NFL' }, { key: 'nba', label: 'NBA' }, { key: 'mlb', label: 'MLB' }, { key: 'nhl', label: 'NHL' },
]);

export const SETTINGS_CATEGORY_ORDER = Object.freeze([
  'football', 'basketball', 'baseball', 'hockey', 'soccer', 'mma', 'golf', 'tennis', 'racing', 'rugby', 'rugby-league',
  'australian-football',
]);

// ---- World Cup ----

export const WORLD_CUP_LEAGUE = 'soccer-fifa.world';
export const WORLD_CUP_PATHS = Object.freeze({
  scoreboard: '/apis/site/v2/sports/soccer/fifa.world/scoreboard?dates=20260611-20260720&limit=200',
  standings: '/apis/v2/sports/soccer/fifa.world/standings',
  teams: '/apis/site/v2/sports/soccer/fifa.world/teams?limit=100',
});

const listOf = (value) => (Array.isArray(value) ? value : []);
const GROUP_SLUG = 'group-stage';
export const slugOf = (match) => match?.seasonSlug || GROUP_SLUG;

const STAGE_KEYS = {
  'group-stage': 'groupStage',
  'round-of-32': 'roundOf32',
  'round-of-16': 'roundOf16',
  quarterfinals: 'quarterfinals',
  semifinals: 'semifinals',
  '3rd-place-match': 'thirdPlace',
  final: 'final',
};

/** The text key of a stage, or {text} for a slug without one. */
export function stageLabel(slug) {
  const key = STAGE_KEYS[slug || GROUP_SLUG];
  return key ? { key } : { text: String(slug).replace(/-/g, ' ') };
}

const statValue = (stats, name) => {
  const found = listOf(stats).find((stat) => stat?.name === name);
  const value = Number(found?.value);
  return Number.isFinite(value) ? value : 0;
};

export const cdnTeamLogo = (cdnBase, id) => `${cdnBase}/i/teamlogos/soccer/500/${id}.png`;

/** The group tables of the standings answer, rows by rank. */
export function groupTables(answer, cdnBase) {
  return listOf(answer?.children).map((child) => ({
    name: child?.name ?? '',
    teams: listOf(child?.standings?.entries).map((entry) => {
      const team = entry?.team ?? {};
      const stats = entry?.stats;
      return {
        rank: statValue(stats, 'rank'),
        teamId: String(team.id ?? ''),
        name: team.displayName ?? team.name ?? '',
        logo: listOf(team.logos)[0]?.href ?? team.logo ?? cdnTeamLogo(cdnBase, team.id),
        gp: statValue(stats, 'gamesPlayed'),
        w: statValue(stats, 'wins'),
        d: statValue(stats, 'ties'),
        l: statValue(stats, 'losses'),
        gf: statValue(stats, 'pointsFor'),
        ga: statValue(stats, 'pointsAgainst'),
        gd: statValue(stats, 'pointDifferential'),
        pts: statValue(stats, 'points'),
      };
    }).sort((a, b) => a.rank - b.rank),
  }));
}

/** The teams of the teams answer grouped by the group that lists them, groups by name; "" (none) last. */
export function teamsByGroup(answer, tables) {
  const teams = listOf(listOf(listOf(answer?.sports)[0]?.leagues)[0]?.teams).map((entry) => entry?.team ?? entry).filter(Boolean);
  const groupOf = new Map();
  for (const table of tables) for (const row of table.teams) groupOf.set(row.teamId, table.name);
  const groups = new Map();
  for (const team of teams) {
    const name = groupOf.get(String(team.id)) ?? '';
    if (!groups.has(name)) groups.set(name, []);
    groups.get(name).push(team);
  }
  return [...groups].map(([name, list]) => ({ name, teams: list }))
    .sort((a, b) => (!a.name || !b.name ? Number(!a.name) - Number(!b.name) : a.name.localeCompare(b.name)));
}

const startOf = (match) => new Date(match.startTime).getTime();

/** Live, upcoming and finished matches, the next one, and the tournament's progress. */
export function overviewFigures(matches) {
  const live = matches.filter((match) => match.status === 'live');
  const upcoming = matches.filter((match) => match.status === 'scheduled').sort((a, b) => startOf(a) - startOf(b));
  const finished = matches.filter((match) => match.status === 'finished').sort((a, b) => startOf(b) - startOf(a));
  const total = matches.length;
  const completed = finished.length;
  return {
    live,
    upcoming,
    finished,
    next: upcoming[0] ?? null,
    total,
    completed,
    remaining: total - completed,
    progress: total ? Math.round((completed / total) * 100) : 0,
  };
}

/** "2d 5h" when a day or more is left, else "3h 20m". */
export function countdownText(targetMs, now) {
  const left = Math.max(0, targetMs - now);
  const days = Math.floor(left / DAY_MS);
  const hours = Math.floor((left % DAY_MS) / HOUR_MS);
  if (days > 0) return `${days}d ${hours}h`;
  const minutes = Math.floor((left % HOUR_MS) / 60_000);
  return `${hours}h ${minutes}m`;
}

export const BRACKET_ROUNDS = Object.freeze([
  { key: 'roundOf32', slugs: ['round-of-32'] },
  { key: 'roundOf16', slugs: ['round-of-16'] },
  { key: 'quarterfinals', slugs: ['quarterfinals'] },
  { key: 'semifinals', slugs: ['semifinals'] },
  { key: 'finals', slugs: ['final', '3rd-place-match'] },
]);

/** The knockout rounds that have matches, each by start time. */
export function bracketColumns(matches) {
  return BRACKET_ROUNDS.map((round) => ({
    key: round.key,
    matches: matches.filter((match) => round.slugs.includes(slugOf(match))).sort((a, b) => startOf(a) - startOf(b)),
  })).filter((round) => round.matches.length > 0);
}

export const STAGE_FILTERS = Object.freeze([
  'all', 'group', 'knockout', 'round-of-32', 'round-of-16', 'quarterfinals', 'semifinals', 'final',
]);

const utcDay = (match) => {
  const date = new Date(match.startTime);
  return Number.isFinite(date.getTime()) ? date.toISOString().slice(0, 10) : '';
};

/** The matches passing the stage and date filters. */
export function filterMatches(matches, stage, day) {
  return matches.filter((match) => {
    const slug = slugOf(match);
    const stageOk = stage === 'all'
      || (stage === 'group' && slug === GROUP_SLUG)
      || (stage === 'knockout' && slug !== GROUP_SLUG)
      || slug === stage;
    return stageOk && (day === 'all' || utcDay(match) === day);
  });
}

/** Every match day in UTC (year-month-day), in order. */
export const matchDays = (matches) => [...new Set(matches.map(utcDay).filter(Boolean))].sort();

/** A match day's label: the date at noon local time, as short weekday, month and day. */
export function dayLabel(day, language) {
  const [year, month, date] = day.split('-').map(Number);
  return new Date(year, month - 1, date, 12).toLocaleDateString(language, { weekday: 'short', month: 'short', day: 'numeric' });
}
