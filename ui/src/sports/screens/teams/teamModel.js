// The team page's arithmetic: the league it reads, the schedule's series,
// roster groups, initials and injury classes.
import { teamLeagueOf } from '../../favorites/inference.js';

const LEAGUE_NAMES = {
  nfl: 'NFL', mlb: 'MLB', nba: 'NBA', wnba: 'WNBA', nhl: 'NHL', ufc: 'UFC', f1: 'Formula 1', nascar: 'NASCAR',
  pga: 'PGA Tour', atp: 'ATP Tennis', wta: 'WTA Tennis', afl: 'AFL', 'soccer-uefa.europa.conf': 'UEFA Conference League',
};
export const DEPTH_CHART_LEAGUES = new Set(['nfl', 'nba', 'mlb']);

/** The league key a team page reads: the team's own, else the inferred one; '' without either. */
export function pageLeagueOf(team) {
  const own = String(team?.leagueId ?? '').trim().toLowerCase();
  return own || String(teamLeagueOf(team ?? {}) ?? '').trim().toLowerCase();
}

/** The league's name in a breadcrumb. */
export function leagueDisplayName(key) {
  if (!key) return 'SPORTS';
  return Object.hasOwn(LEAGUE_NAMES, key) ? LEAGUE_NAMES[key] : key.toUpperCase();
}

/** "out", "questionable" or "probable" for an injury status. */
export function injuryClass(status) {
  const text = String(status ?? '').toLowerCase();
  if (['out', 'ir', 'disabled'].some((word) => text.includes(word))) return 'out';
  if (text.includes('questionable') || text.includes('day-to-day')) return 'questionable';
  return 'probable';
}

/** The first letters of up to two words in capitals; "?" without a real name. */
export function nameInitials(name) {
  const text = String(name ?? '').trim();
  if (!text || text === 'Athlete') return '?';
  return text.split(/\s+/).slice(0, 2).map((word) => word[0]).join('').toUpperCase();
}

/** This team's side of a game: home or away, the opponent, both scores. */
export function sideOf(event, teamId) {
  const isHome = String(event?.homeTeam?.id) === String(teamId);
  return {
    isHome,
    opponent: (isHome ? event?.awayTeam : event?.homeTeam) ?? { id: '', name: '' },
    own: isHome ? event?.homeScore : event?.awayScore,
    other: isHome ? event?.awayScore : event?.homeScore,
  };
}

const hasScores = (side) => typeof side.own === 'number' && typeof side.other === 'number';

/** "W", "L" or "T" for a game with both scores that has started; undefined otherwise. */
export function resultLetter(event, teamId, now = Date.now()) {
  const side = sideOf(event, teamId);
  const started = event?.status !== 'scheduled' || new Date(event?.startTime).getTime() <= now;
  if (!started || !hasScores(side)) return undefined;
  if (side.own > side.other) return 'W';
  return side.own < side.other ? 'L' : 'T';
}

const startOf = (event) => new Date(event?.startTime).getTime();

/** The games sorted by start, grouped by calendar month: [{key, date, events}]. */
export function groupByMonth(events) {
  const groups = new Map();
  for (const event of [...events].sort((a, b) => startOf(a) - startOf(b))) {
    const d = new Date(event.startTime);
    const key = `${d.getFullYear()}-${d.getMonth()}`;
    if (!groups.has(key)) groups.set(key, { key, date: new Date(d.getFullYear(), d.getMonth(), 1), events: [] });
    groups.get(key).events.push(event);
  }
  return [...groups.values()];
}

/**
 * One month's games in start order as single games and series: consecutive
 * games against the same opponent on the same side form a series.
 */
export function groupSeries(events, teamId) {
  const runs = [];
  for (const event of events) {
    const side = sideOf(event, teamId);
    const last = runs[runs.length - 1];
    if (last && last.opponentId === String(side.opponent.id) && last.isHome === side.isHome) last.events.push(event);
    else runs.push({ opponentId: String(side.opponent.id), isHome: side.isHome, opponent: side.opponent, events: [event] });
  }
  return runs.map((run) => {
    if (run.events.length === 1) return { kind: 'game', event: run.events[0] };
    const counted = { wins: 0, losses: 0, draws: 0 };
    for (const event of run.events) {
      const side = sideOf(event, teamId);
      if (!hasScores(side)) continue;
      if (side.own > side.other) counted.wins += 1;
      else if (side.own < side.other) counted.losses += 1;
      else counted.draws += 1;
    }
    const first = run.events[0];
    const last = run.events[run.events.length - 1];
    return {
      kind: 'series',
      id: `series-${first.id}-${last.id}`,
      opponent: run.opponent,
      isHome: run.isHome,
      events: run.events,
      startDate: first.startTime,
      endDate: last.startTime,
      ...counted,
    };
  });
}

/** The record pill of a series whose every game has a result, else undefined: {text, tone}. */
export function seriesRecord(series) {
  const { wins, losses, draws, events } = series;
  if (wins + losses + draws !== events.length) return undefined;
  let tone = 'draw';
  if (wins > losses) tone = 'win';
  else if (losses > wins) tone = 'loss';
  return { text: draws > 0 ? `${wins}-${losses}-${draws}` : `${wins}-${losses}`, tone };
}

/** Roster athletes with an id, once each, grouped by position in order of first appearance. */
export function rosterGroups(athletes, otherLabel) {
  const seen = new Set();
  const unique = [];
  for (const athlete of Array.isArray(athletes) ? athletes : []) {
    const id = athlete?.id === undefined || athlete?.id === null ? '' : String(athlete.id);
    if (id === '' || seen.has(id)) continue;
    seen.add(id);
    unique.push(athlete);
  }
  const groups = new Map();
  for (const athlete of unique) {
    const position = athlete.position || otherLabel;
    if (!groups.has(position)) groups.set(position, []);
    groups.get(position).push(athlete);
  }
  const positions = [...new Set(unique.map((a) => a.position).filter(Boolean))].sort();
  return { athletes: unique, groups: [...groups.entries()].map(([position, list]) => ({ position, athletes: list })), positions };
}
