// `GameSummary`: a game's details from the summary answer, whose shape
// differs between sports (box scores, soccer and rugby rosters, key events,
// drives, rugby match details).
import { fetchSportsJson } from '../client/fetch.js';
import { leagueInfo } from '../client/leagues.js';
import { gameSummaryUrl } from '../client/urls.js';
import { firstLogo } from './leagueTeam.js';
import { statusOf } from './events.js';

const listOf = (value) => (Array.isArray(value) ? value : []);
const idText = (value) => (value === undefined || value === null ? '' : String(value));
const valueText = (value) => (value === undefined || value === null ? undefined : String(value));

// Soccer player columns that lead, in this order; the rest follow alphabetically.
const SOCCER_COLUMNS = [
  'totalGoals', 'goalAssists', 'totalShots', 'shotsOnTarget', 'saves', 'goalsConceded', 'shotsFaced', 'yellowCards',
  'redCards', 'foulsCommitted', 'foulsSuffered', 'offsides', 'ownGoals', 'subIns', 'appearances',
];
const SCORING_WORDS = ['goal', 'behind', 'rushed', 'try', 'conversion', 'penalty'];
const RUGBY_SCORES = new Set(['try', 'conversion', 'penalty goal', 'drop goal']);

function intOf(value) {
  if (typeof value === 'number') return value;
  const parsed = Number.parseInt(value, 10);
  return Number.isNaN(parsed) ? 0 : parsed;
}

function teamStatistics(answer, teamId) {
  const entry = listOf(answer?.boxscore?.teams).find((t) => idText(t?.team?.id) === teamId);
  const rows = [];
  for (const stat of listOf(entry?.statistics)) {
    if (Array.isArray(stat?.stats)) {
      for (const s of stat.stats) {
        rows.push({ label: s?.displayName ?? s?.shortDisplayName ?? s?.name, displayValue: s?.displayValue ?? valueText(s?.value) ?? '-' });
      }
    } else if (stat?.label !== undefined && stat?.displayValue !== undefined) {
      rows.push({ label: stat.label, displayValue: stat.displayValue });
    }
  }
  return rows;
}

function boxScoreGroups(entry) {
  return entry.statistics.map((group) => ({
    name: group?.name ?? 'playerStats',
    text: group?.text ?? 'Player Stats',
    labels: group?.labels ?? [],
    descriptions: group?.descriptions,
    athletes: listOf(group?.athletes).map((a) => ({
      athleteId: idText(a?.athlete?.id),
      name: a?.athlete?.displayName ?? a?.athlete?.name ?? 'Unknown',
      headshot: a?.athlete?.headshot?.href,
      jersey: a?.athlete?.jersey,
      stats: a?.stats ?? [],
    })),
  }));
}

const positionAbbrev = (position) => position?.abbreviation ?? position?.displayName;

function rugbyGroups(roster) {
  const players = roster.filter((entry) => entry?.athlete).map((entry) => {
    const position = positionAbbrev(entry.position);
    const name = entry.athlete.displayName;
    const shown = position ? `[${position}] ${name}` : name;
    return {
      athleteId: idText(entry.athlete.id),
      name: entry.captain ? `(C) ${shown}` : shown,
      headshot: entry.athlete.headshot?.href,
      jersey: entry.jersey ?? entry.athlete.jersey,
      stats: [],
      starter: entry.starter,
      subbedIn: entry.subbedIn,
      subbedOut: entry.subbedOut,
      isStarter: Boolean(entry.starter),
    };
  });
  const group = (name, text, athletes) => ({ name, text, labels: [], descriptions: [], athletes: athletes.map(({ isStarter, ...rest }) => rest) });
  return [
    group('starting-xv', 'Starting XV', players.filter((p) => p.isStarter)),
    group('substitutes', 'Substitutes', players.filter((p) => !p.isStarter)),
  ].filter((g) => g.athletes.length > 0);
}

function soccerGroups(rosterEntry) {
  const roster = rosterEntry.roster;
  const columns = new Map();
  for (const player of roster) {
    for (const stat of listOf(player?.stats)) {
      if (stat?.name === undefined || columns.has(stat.name)) continue;
      columns.set(stat.name, {
        label: stat.shortDisplayName ?? stat.abbreviation ?? stat.displayName ?? stat.name,
        description: stat.displayName ?? stat.name,
      });
    }
  }
  const names = [
    ...SOCCER_COLUMNS.filter((name) => columns.has(name)),
    ...[...columns.keys()].filter((name) => !SOCCER_COLUMNS.includes(name)).sort(),
  ];
  const player = (entry) => {
    const position = entry?.position?.abbreviation ?? entry?.position?.name?.slice(0, 2);
    const name = entry?.athlete?.displayName ?? '';
    const stats = new Map(listOf(entry?.stats).map((stat) => [stat?.name, stat]));
    return {
      athleteId: idText(entry?.athlete?.id),
      name: position ? `[${position}] ${name}` : name,
      headshot: entry?.athlete?.headshot?.href,
      jersey: entry?.jersey ?? entry?.athlete?.jersey,
      stats: names.map((column) => {
        const stat = stats.get(column);
        return stat?.displayValue ?? valueText(stat?.value) ?? '-';
      }),
    };
  };
  const group = (name, text, entries) => ({
    name, text, labels: names.map((n) => columns.get(n).label), descriptions: names.map((n) => columns.get(n).description),
    athletes: entries.map(player),
  });
  const starters = roster.filter((entry) => entry?.starter === true);
  const others = roster.filter((entry) => entry?.starter !== true);
  const lineup = rosterEntry.formation ? `Starting Lineup — ${rosterEntry.formation}` : 'Starting Lineup';
  return [group('starters', lineup, starters), group('subs', 'Substitutes', others)].filter((g) => g.athletes.length > 0);
}

function playerStats(answer, teamId) {
  const box = listOf(answer?.boxscore?.players).find((p) => idText(p?.team?.id) === teamId);
  if (Array.isArray(box?.statistics)) return boxScoreGroups(box);
  const rosterEntry = listOf(answer?.rosters).find((r) => idText(r?.team?.id) === teamId);
  const roster = listOf(rosterEntry?.roster);
  if (roster.length === 0) return [];
  return roster[0]?.stats === undefined ? rugbyGroups(roster) : soccerGroups(rosterEntry);
}

function periodText(period) {
  if (period && typeof period === 'object') {
    if (period.displayValue !== undefined) return period.displayValue;
    return period.number !== undefined && period.number !== null ? `Q${period.number}` : '';
  }
  if (typeof period === 'number') return `Q${period}`;
  return period === undefined || period === null ? '' : String(period);
}

function clockText(clock) {
  if (clock && typeof clock === 'object') return clock.displayValue ?? '';
  return clock === undefined || clock === null ? '' : String(clock);
}

const typeText = (play) => play?.type?.text ?? (typeof play?.type === 'string' ? play.type : undefined);

function scoringTypeOf(play) {
  return play?.scoringType?.displayName ?? play?.type?.text ?? play?.scoringType?.abbreviation ?? play?.type?.abbreviation;
}

function scoringPlay(play, extra = {}) {
  return {
    id: idText(play?.id),
    period: periodText(play?.period),
    clock: clockText(play?.clock),
    text: play?.text ?? '',
    homeScore: intOf(play?.homeScore),
    awayScore: intOf(play?.awayScore),
    scoringType: scoringTypeOf(play) ?? '',
    teamId: idText(play?.team?.id),
    ...extra,
  };
}

function fromPlays(plays) {
  return plays.filter((play) => {
    if (play?.scoringPlay === true) return true;
    if (play?.scoringPlay !== undefined) return false;
    const type = String(typeText(play) ?? '').toLowerCase();
    if (SCORING_WORDS.some((word) => type.includes(word))) return true;
    return play?.homeScore !== undefined && play?.awayScore !== undefined && type !== '';
  }).map((play) => {
    const type = typeText(play);
    const rushed = String(type ?? '').toLowerCase() === 'rushed' || play?.text === 'Rushed';
    let scoringType = play?.scoringType?.displayName;
    if (scoringType === undefined && rushed) scoringType = 'Behind';
    if (scoringType === undefined) scoringType = type;
    if (scoringType === undefined && play?.scoreValue !== undefined && play?.scoreValue !== null) scoringType = `+${play.scoreValue} pts`;
    return scoringPlay(play, { text: rushed ? 'Rushed Behind' : play?.text ?? '', scoringType: scoringType ?? '' });
  });
}

function fromDrives(drives) {
  return drives.flatMap((drive) => listOf(drive?.plays).filter((play) => play?.scoringPlay === true).map((play) => scoringPlay(play, {
    scoringType: scoringTypeOf(play) ?? drive?.result ?? '',
    teamId: idText(play?.team?.id ?? drive?.team?.id),
  })));
}

function fromKeyEvents(events) {
  return events.filter((e) => e?.scoringPlay === true || String(typeText(e) ?? '').toLowerCase().includes('goal')).map((e) => {
    let homeScore = typeof e?.homeScore === 'number' ? e.homeScore : 0;
    let awayScore = typeof e?.awayScore === 'number' ? e.awayScore : 0;
    const text = e?.text ?? e?.shortText ?? 'Goal';
    if (homeScore === 0 && awayScore === 0) {
      // "Team A 1, Team B 0": the away side is named first.
      const numbers = /(\d+)\D*,\D*?(\d+)/.exec(String(e?.text ?? ''));
      if (numbers) [awayScore, homeScore] = [Number(numbers[1]), Number(numbers[2])];
    }
    return {
      id: idText(e?.id),
      period: periodText(e?.period) || 'Half',
      clock: clockText(e?.clock),
      text,
      homeScore,
      awayScore,
      scoringType: typeText(e) ?? 'Goal',
      teamId: idText(e?.team?.id),
    };
  });
}

function scoringPlays(answer) {
  const listed = listOf(answer?.scoringPlays);
  if (listed.length > 0) return listed.map((play) => scoringPlay(play));
  for (const fromSource of [
    () => fromPlays(listOf(answer?.plays)),
    () => fromDrives(listOf(answer?.drives?.previous)),
    () => fromKeyEvents(listOf(answer?.keyEvents)),
  ]) {
    const plays = fromSource();
    if (plays.length > 0) return plays;
  }
  return [];
}

function matchPeriod(period) {
  if (period === 1) return '1st Half';
  if (period === 2) return '2nd Half';
  if (typeof period === 'number') return `Half ${period}`;
  if (period && typeof period === 'object') return period.displayValue ?? valueText(period.number) ?? '';
  return '';
}

function matchEvents(competition) {
  const details = competition?.details;
  if (!Array.isArray(details)) return undefined;
  const substitution = (d) => {
    const type = String(typeText(d) ?? '').toLowerCase();
    return type.includes('substituted') || type.includes('substitute on');
  };
  // An entry without id or sequence number is named by its place in the answer.
  return details.map((d, index) => [d, index]).filter(([d]) => !substitution(d)).map(([d, index]) => {
    const type = typeText(d) ?? 'event';
    const names = listOf(d?.athletesInvolved).map((a) => a?.shortName ?? a?.displayName).filter(Boolean);
    return {
      id: valueText(d?.id) ?? valueText(d?.sequenceNumber) ?? String(index),
      type,
      period: matchPeriod(d?.period),
      clock: d?.clock?.displayValue ?? '',
      text: names.length > 0 ? `${type} — ${names.join(', ')}` : type,
      homeScore: intOf(d?.homeScore),
      awayScore: intOf(d?.awayScore),
      teamId: idText(d?.team?.id),
      isScoring: RUGBY_SCORES.has(type.toLowerCase()),
    };
  });
}

function summaryTeam(competitor, answer) {
  const team = competitor?.team;
  const id = idText(team?.id);
  const records = listOf(competitor?.record).length > 0 ? competitor.record : listOf(competitor?.records);
  return {
    id,
    name: team?.displayName ?? 'Unknown',
    shortName: team?.abbreviation ?? '',
    logo: firstLogo(team),
    score: intOf(competitor?.score),
    record: records[0]?.summary,
    statistics: teamStatistics(answer, id),
    playerStats: playerStats(answer, id),
  };
}

/** The `GameSummary` of an answer (the league is not needed to read it), or null. */
export function gameSummaryOf(answer) {
  if (!answer?.header) return null;
  const competition = listOf(answer.header.competitions)[0];
  const competitors = listOf(competition?.competitors);
  const gameVenue = answer.gameInfo?.venue;
  const venue = gameVenue ?? competition?.venue;
  const info = answer.gameInfo;
  return {
    id: idText(answer.header.id),
    title: answer.header.name,
    date: competition?.date ? new Date(competition.date) : new Date(),
    status: statusOf(competition?.status),
    statusDetail: competition?.status?.type?.detail ?? '',
    venue: venue ? { name: venue.fullName, city: venue.address?.city } : undefined,
    attendance: info?.attendance,
    officials: Array.isArray(info?.officials) ? info.officials.map((o) => o?.displayName) : undefined,
    broadcasts: Array.isArray(competition?.broadcasts)
      ? competition.broadcasts.flatMap((b) => listOf(b?.names))
      : undefined,
    homeTeam: summaryTeam(competitors.find((c) => c?.homeAway === 'home'), answer),
    awayTeam: summaryTeam(competitors.find((c) => c?.homeAway === 'away'), answer),
    scoringPlays: scoringPlays(answer),
    matchEvents: matchEvents(competition),
    winProbability: answer.winprobability,
  };
}

/**
 * The game's summary, or null for an unknown league or no answer. An answer
 * that cannot be read throws to the caller, which shows no summary.
 */
export async function loadGameSummary(eventId, leagueKey) {
  if (!leagueInfo(leagueKey)) return null;
  return gameSummaryOf(await fetchSportsJson(gameSummaryUrl(leagueKey, eventId)));
}
