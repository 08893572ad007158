// Team pages, standings, athletes, news, rankings and leaders, each read from
// one or a few answers of the service. A failed request is a null answer,
// which becomes the empty result; the guarded loaders also absorb answers
// they cannot read.
import { fetchSportsJson } from '../client/fetch.js';
import { athleteHeadshotUrl } from '../client/images.js';
import { leagueInfo } from '../client/leagues.js';
import {
  athleteUrl, leagueLeadersUrl, leagueNewsUrl, rankingsUrl, standingsUrl, teamDepthChartsUrl, teamNewsUrl,
  teamScheduleUrl, teamSeasonLeadersUrl, teamUrl,
} from '../client/urls.js';
import { DIVISIONS, divisionOf } from './divisions.js';
import { normalizeSportsEvent } from './events.js';
import { firstLogo } from './leagueTeam.js';

const listOf = (value) => (Array.isArray(value) ? value : []);
const idText = (value) => (value === undefined || value === null ? '' : String(value));
const valueText = (value) => (value === undefined || value === null ? undefined : String(value));
const EMPTY_SCHEDULE = () => ({ upcoming: [], past: [] });

// Team-page and athlete requests of a key outside the table read the NFL's.
const pageLeague = (key) => (leagueInfo(key) ? key : 'nfl');

async function guarded(empty, load) {
  try {
    return await load();
  } catch {
    return empty;
  }
}

/** Stats of a list by name: a missing or non-numeric value counts 0. */
function statsByName(stats) {
  const byName = new Map(listOf(stats).map((stat) => [stat?.name, stat?.value]));
  return (name) => {
    const value = Number(byName.get(name));
    return Number.isFinite(value) ? value : 0;
  };
}

function recordSummary(record) {
  const items = listOf(record?.items);
  const total = items.find((item) => item?.type === 'total');
  if (!total) return undefined;
  const stat = statsByName(total.stats);
  return {
    overall: total.summary,
    home: items.find((item) => item?.type === 'home')?.summary ?? '',
    away: items.find((item) => item?.type === 'road')?.summary ?? '',
    wins: stat('wins'),
    losses: stat('losses'),
    ties: stat('ties') || undefined,
    winPercent: stat('winPercent'),
    pointsFor: stat('pointsFor'),
    pointsAgainst: stat('pointsAgainst'),
    pointDifferential: stat('pointDifferential') || stat('differential'),
    avgPointsFor: stat('avgPointsFor'),
    avgPointsAgainst: stat('avgPointsAgainst'),
  };
}

function rosterAthlete(a) {
  return {
    id: idText(a.id),
    name: a.displayName,
    firstName: a.firstName,
    lastName: a.lastName,
    jersey: a.jersey,
    position: a.position?.displayName ?? '',
    positionAbbrev: a.position?.abbreviation,
    headshot: a.headshot?.href,
    height: a.displayHeight,
    weight: a.displayWeight,
    age: a.age,
    experience: a.experience?.displayValue,
    college: a.college?.name,
  };
}

/** A team's page: details, record, next game and roster; null when not found. */
export async function loadTeamDetails(teamId, leagueKey, withRoster = true) {
  if (!leagueInfo(leagueKey)) return null;
  const team = (await fetchSportsJson(teamUrl(leagueKey, teamId, { roster: withRoster })))?.team;
  if (!team) return null;
  const next = listOf(team.nextEvent)[0];
  const nextState = next?.status?.type?.state ?? listOf(next?.competitions)[0]?.status?.type?.state;
  const upcoming = Boolean(next) && new Date(next.date).getTime() > Date.now() && nextState === 'pre';
  const seen = new Set();
  const athletes = [];
  for (const athlete of listOf(team.athletes)) {
    const id = idText(athlete?.id);
    if (id === '' || seen.has(id)) continue;
    seen.add(id);
    athletes.push(rosterAthlete(athlete));
  }
  return {
    id: idText(team.id),
    name: team.displayName,
    shortName: team.shortDisplayName,
    location: team.location,
    abbreviation: team.abbreviation,
    color: team.color,
    alternateColor: team.alternateColor,
    logo: firstLogo(team),
    record: recordSummary(team.record),
    standingSummary: team.standingSummary,
    nextEvent: upcoming ? normalizeSportsEvent(next, leagueKey) : undefined,
    athletes,
  };
}

/** A team's games: `upcoming` in answer order, `past` (started or finished) latest first. */
export async function loadTeamSchedule(teamId, leagueKey) {
  if (!leagueInfo(leagueKey)) return EMPTY_SCHEDULE();
  const answer = await fetchSportsJson(teamScheduleUrl(leagueKey, teamId));
  const events = listOf(answer?.events).map((event) => normalizeSportsEvent(event, leagueKey));
  const now = Date.now();
  const start = (event) => event.startTime.getTime();
  return {
    upcoming: events.filter((event) => event.status === 'scheduled' && start(event) > now),
    past: events.filter((event) => event.status === 'finished' || start(event) <= now).reverse(),
  };
}

const percentText = (fraction) => (fraction * 100).toFixed(1);

function standingsRow(entry, leagueKey, table) {
  const team = entry?.team ?? {};
  const stat = statsByName(entry?.stats);
  const [wins, losses, ties, fraction] = [stat('wins'), stat('losses'), stat('ties'), stat('winPercent')];
  const games = wins + losses + ties;
  const gamesBehind = stat('gamesBehind');
  const streak = stat('streak');
  let winPercent = '0.0';
  if (fraction > 0) winPercent = percentText(fraction);
  else if (games > 0) winPercent = percentText(wins / games);
  let winPercentValue = 0;
  if (fraction !== 0) winPercentValue = fraction;
  else if (games > 0) winPercentValue = wins / games;
  return {
    id: idText(team.id),
    name: team.displayName,
    shortName: team.abbreviation,
    logo: firstLogo(team),
    wins,
    losses,
    ties,
    winPercent,
    winPercentValue,
    gamesBehind: gamesBehind !== 0 ? String(gamesBehind) : undefined,
    streak: streak > 0 ? `W${streak}` : streak < 0 ? `L${Math.abs(streak)}` : undefined,
    division: divisionOf(leagueKey, team.id, team.abbreviation) ?? (table.isConference ? table.name : undefined),
    rank: stat('rank'),
  };
}

function orderRows(rows) {
  if (rows.some((row) => row.rank > 0)) {
    const place = (row) => (row.rank > 0 ? row.rank : 999);
    return [...rows].sort((a, b) => place(a) - place(b));
  }
  return [...rows].sort((a, b) => b.winPercentValue - a.winPercentValue).map((row, i) => ({ ...row, rank: i + 1 }));
}

/** The league's standings tables (`StandingsGroup`s). */
export async function loadStandings(leagueKey) {
  if (!leagueInfo(leagueKey)) return [];
  const answer = await fetchSportsJson(standingsUrl(leagueKey));
  let tables = listOf(answer?.children);
  if (tables.length === 0 && Array.isArray(answer?.standings?.entries)) {
    tables = [{ name: answer.name ?? 'Ladder', isConference: false, standings: answer.standings }];
  }
  return tables.map((table) => ({
    name: table?.name,
    isConference: Boolean(table?.isConference),
    teams: orderRows(listOf(table?.standings?.entries).map((entry) => standingsRow(entry, leagueKey, table ?? {}))),
  })).filter((table) => table.teams.length > 0);
}

/** The tables regrouped into the league's divisions (leagues without a division table: unchanged). */
export function groupStandingsByDivision(leagueKey, tables) {
  if (!Object.hasOwn(DIVISIONS, leagueKey)) return tables;
  const groups = new Map();
  for (const row of listOf(tables).flatMap((table) => listOf(table?.teams))) {
    const division = row.division ?? 'Other';
    if (!groups.has(division)) groups.set(division, []);
    groups.get(division).push({ ...row });
  }
  const known = DIVISIONS[leagueKey].map((d) => d.name).filter((name) => groups.has(name));
  const names = [...known, ...[...groups.keys()].filter((name) => !known.includes(name))];
  return names.map((name) => ({
    name,
    isConference: false,
    teams: groups.get(name)
      .sort((a, b) => b.winPercentValue - a.winPercentValue || b.wins - a.wins)
      .map((row, i) => ({ ...row, rank: i + 1 })),
  }));
}

const GROUP_ORDER = ['Offense', 'Defense', 'Special Teams'];

function depthGroupName(name) {
  const lower = String(name ?? '').toLowerCase();
  if (lower.includes('special')) return 'Special Teams';
  if (['3wr', 'offense', 'personnel'].some((word) => lower.includes(word))) return 'Offense';
  if (['3-4', '4-3', 'defense', ' d'].some((word) => lower.includes(word)) || lower.endsWith(' d')) return 'Defense';
  return name;
}

function groupPlace(a, b) {
  const [ia, ib] = [GROUP_ORDER.indexOf(a.name), GROUP_ORDER.indexOf(b.name)];
  if (ia >= 0 || ib >= 0) return (ia < 0 ? GROUP_ORDER.length : ia) - (ib < 0 ? GROUP_ORDER.length : ib);
  return String(a.name).localeCompare(String(b.name));
}

/** A team's depth charts as Offense, Defense, Special Teams, then the others by name. */
export function loadDepthCharts(teamId, leagueKey) {
  return guarded([], async () => {
    const answer = await fetchSportsJson(teamDepthChartsUrl(pageLeague(leagueKey), teamId));
    const groups = [];
    for (const chart of listOf(answer?.depthchart)) {
      const positions = Object.entries(chart?.positions ?? {}).map(([key, entry]) => {
        const position = entry?.position ?? entry ?? {};
        const abbreviation = position.abbreviation ?? key.toUpperCase();
        return {
          name: key,
          displayName: position.displayName ?? position.name ?? key.toUpperCase(),
          abbreviation,
          athletes: listOf(entry?.athletes).map((item, index) => {
            const athlete = item?.athlete ?? item ?? {};
            return {
              id: valueText(athlete.id) ?? `pos-${index}`,
              name: athlete.displayName ?? athlete.fullName ?? item?.displayName ?? 'Athlete',
              shortName: athlete.shortName,
              jersey: athlete.jersey,
              rank: item?.rank ?? index + 1,
              headshot: athlete.headshot?.href,
              position: abbreviation,
            };
          }),
        };
      });
      if (positions.length > 0) groups.push({ id: idText(chart?.id ?? chart?.name), name: depthGroupName(chart?.name), positions });
    }
    return groups.sort(groupPlace);
  });
}

/** Each injury of a team's roster, once. */
export function loadInjuries(teamId, leagueKey) {
  return guarded([], async () => {
    const key = pageLeague(leagueKey);
    const team = (await fetchSportsJson(teamUrl(key, teamId, { roster: true })))?.team;
    const taken = new Set();
    const injuries = [];
    for (const athlete of listOf(team?.athletes)) {
      const athleteId = idText(athlete?.id);
      for (const injury of listOf(athlete?.injuries)) {
        const seenAs = `${athleteId}-${injury?.id ?? injury?.status ?? injury?.date ?? 'inj'}`;
        if (taken.has(seenAs)) continue;
        taken.add(seenAs);
        injuries.push({
          id: valueText(injury?.id) ?? `${athleteId}-inj`,
          athleteId,
          athleteName: athlete.displayName,
          jersey: athlete.jersey,
          position: athlete.position?.abbreviation ?? athlete.position?.displayName,
          headshot: athlete.headshot?.href ?? athleteHeadshotUrl(leagueInfo(key).sport, athleteId),
          status: injury?.status ?? 'Injured',
          date: injury?.date,
          comment: injury?.longComment ?? injury?.shortComment,
          shortComment: injury?.shortComment,
          returnDate: injury?.details?.returnDate,
          location: injury?.details?.location,
          type: injury?.details?.type,
        });
      }
    }
    return injuries;
  });
}

function newsItem(article) {
  return {
    id: idText(article?.id),
    headline: article?.headline,
    description: article?.description,
    published: article?.published,
    imageUrl: listOf(article?.images)[0]?.url,
    link: article?.links?.web?.href,
  };
}

const articlesOf = (news) => (Array.isArray(news) ? news : listOf(news?.articles));

export function loadTeamNews(teamId, leagueKey) {
  return guarded([], async () => {
    const answer = await fetchSportsJson(teamNewsUrl(pageLeague(leagueKey), teamId));
    return listOf(answer?.articles).map(newsItem);
  });
}

const leaderAthleteId = (athlete) => valueText(athlete?.id) ?? /athletes\/(\d+)/.exec(String(athlete?.$ref ?? ''))?.[1];

function athleteCard(athlete, sport) {
  return {
    name: athlete.displayName ?? athlete.fullName ?? 'Athlete',
    jersey: athlete.jersey,
    position: athlete.position?.abbreviation ?? athlete.position?.displayName,
    headshot: athlete.headshot?.href ?? athleteHeadshotUrl(sport, idText(athlete.id)),
  };
}

/** A team's season leaders by category; last season's when this one has none yet. */
export function loadTeamLeaders(teamId, leagueKey) {
  return guarded([], async () => {
    const key = pageLeague(leagueKey);
    const { sport } = leagueInfo(key);
    const year = new Date().getFullYear();
    const seasonLeaders = (season) => fetchSportsJson(teamSeasonLeadersUrl(key, season, teamId), { quiet: true });
    const [teamAnswer, thisSeason] = await Promise.all([fetchSportsJson(teamUrl(key, teamId, { roster: true })), seasonLeaders(year)]);
    const leaders = thisSeason?.categories ? thisSeason : await seasonLeaders(year - 1);
    const known = new Map();
    for (const athlete of listOf(teamAnswer?.team?.athletes)) {
      if (athlete?.id === undefined || athlete?.id === null) continue;
      known.set(idText(athlete.id), {
        name: athlete.displayName ?? athlete.fullName ?? 'Athlete',
        jersey: athlete.jersey,
        position: athlete.position?.abbreviation ?? athlete.position?.displayName,
        headshot: athlete.headshot?.href,
      });
    }
    const categories = listOf(leaders?.categories);
    const ids = new Set(categories.flatMap((c) => listOf(c?.leaders).map((l) => leaderAthleteId(l?.athlete)).filter(Boolean)));
    const unknown = [...ids].filter((id) => !known.has(id));
    await Promise.all(unknown.map(async (id) => {
      const athlete = (await fetchSportsJson(athleteUrl(key, id)))?.athlete;
      if (athlete) known.set(id, athleteCard({ ...athlete, id }, sport));
    }));
    return categories.map((category) => ({
      name: category?.name,
      displayName: category?.displayName,
      shortDisplayName: category?.shortDisplayName,
      abbreviation: category?.abbreviation,
      leaders: listOf(category?.leaders).filter((l) => leaderAthleteId(l?.athlete)).map((leader) => {
        const athleteId = leaderAthleteId(leader.athlete);
        const card = known.get(athleteId) ?? {};
        return {
          athleteId,
          name: card.name ?? leader.athlete?.displayName ?? leader.athlete?.fullName ?? 'Athlete',
          jersey: card.jersey ?? leader.athlete?.jersey,
          position: card.position ?? leader.athlete?.position?.abbreviation,
          headshot: card.headshot ?? leader.athlete?.headshot?.href ?? athleteHeadshotUrl(sport, athleteId),
          valueDisplay: leader.displayValue ?? valueText(leader.value),
          statName: category?.abbreviation ?? category?.shortDisplayName,
        };
      }),
    })).filter((category) => category.leaders.length > 0);
  });
}

/** An athlete's page: bio, splits of this season, season history and news; null when not found. */
export function loadAthleteProfile(athleteId, leagueKey) {
  return guarded(null, async () => {
    const key = pageLeague(leagueKey);
    const { sport } = leagueInfo(key);
    const [answer, overview, stats] = await Promise.all([
      fetchSportsJson(athleteUrl(key, athleteId)),
      fetchSportsJson(athleteUrl(key, athleteId, 'overview')),
      fetchSportsJson(athleteUrl(key, athleteId, 'stats')),
    ]);
    const athlete = answer?.athlete;
    if (!athlete) return null;
    const years = athlete.experience?.years;
    const bio = {
      id: idText(athlete.id),
      name: athlete.displayName,
      firstName: athlete.firstName,
      lastName: athlete.lastName,
      jersey: athlete.jersey,
      position: athlete.position?.displayName,
      positionAbbrev: athlete.position?.abbreviation,
      teamId: valueText(athlete.team?.id),
      teamName: athlete.team?.displayName,
      teamLogo: firstLogo(athlete.team),
      headshot: athlete.headshot?.href ?? athleteHeadshotUrl(sport, athleteId),
      height: athlete.displayHeight,
      weight: athlete.displayWeight,
      age: athlete.age,
      birthDate: athlete.dateOfBirth,
      experience: athlete.experience?.displayValue ?? (years !== undefined && years !== null ? `${years} yrs` : undefined),
      college: athlete.college?.name,
      draftSummary: athlete.draft?.displayText,
      injuryStatus: listOf(athlete.injuries)[0]?.status,
    };
    const split = overview?.statistics;
    const labels = listOf(split?.labels);
    const overviewSplits = Array.isArray(split?.splits) && labels.length > 0
      ? split.splits.filter((s) => Array.isArray(s?.stats)).map((s) => ({
        category: s.displayName ?? s.abbreviation ?? 'Summary',
        labels,
        rows: [{ title: s.displayName ?? 'Summary', stats: s.stats }],
      }))
      : [];
    const seasonHistory = listOf(stats?.categories).filter((c) => Array.isArray(c?.statistics)).map((category) => ({
      category: category.displayName ?? category.name ?? 'Career Stats',
      labels: ['YEAR', 'TEAM', 'POS', ...listOf(category.labels)],
      rows: category.statistics.map((season) => {
        const title = season?.season?.displayName ?? String(season?.season?.year ?? '');
        const team = season?.teamSlug ? String(season.teamSlug).replace(/-/g, ' ').toUpperCase() : '-';
        return { title, stats: [title, team, season?.position ?? '-', ...listOf(season?.stats)] };
      }),
    }));
    return { bio, overviewSplits, seasonHistory, news: articlesOf(overview?.news).map(newsItem) };
  });
}

/** An athlete's games of the season with their stats; null without a log. */
export function loadAthleteGameLog(athleteId, leagueKey) {
  return guarded(null, async () => {
    const answer = await fetchSportsJson(athleteUrl(pageLeague(leagueKey), athleteId, 'gamelog'));
    if (!answer?.labels || !answer?.events) return null;
    const statsOf = new Map();
    for (const seasonType of listOf(answer.seasonTypes)) {
      for (const category of listOf(seasonType?.categories)) {
        for (const entry of listOf(category?.events)) {
          if (entry?.eventId !== undefined && Array.isArray(entry?.stats) && !statsOf.has(String(entry.eventId))) {
            statsOf.set(String(entry.eventId), entry.stats);
          }
        }
      }
    }
    const rows = Object.entries(answer.events).filter(([, event]) => event).map(([id, event]) => ({
      id,
      gameDate: event.gameDate ?? '',
      opponentName: event.opponent?.displayName ?? 'Opponent',
      opponentLogo: event.opponent?.logo,
      atVs: event.atVs ?? '@',
      gameResult: event.gameResult ?? '',
      score: event.score ?? '',
      stats: statsOf.get(id) ?? listOf(event.stats),
    }));
    return { labels: answer.labels, rows };
  });
}

export async function loadLeagueNews(leagueKey, limit = 20) {
  if (!leagueInfo(leagueKey)) return [];
  const answer = await fetchSportsJson(leagueNewsUrl(leagueKey, limit));
  return listOf(answer?.articles).map((article) => ({
    id: idText(article?.id),
    title: article?.headline,
    description: article?.description,
    link: article?.links?.web?.href ?? '',
    image: listOf(article?.images)[0]?.url,
    source: article?.source,
    published: article?.published ? new Date(article.published) : undefined,
    type: article?.type,
    leagueId: leagueKey,
  }));
}

async function rankingRows(leagueKey, extra) {
  if (!leagueInfo(leagueKey)) return [];
  const answer = await fetchSportsJson(rankingsUrl(leagueKey));
  return listOf(listOf(answer?.rankings)[0]?.ranks).map((row) => ({
    rank: row?.current,
    athlete: { id: idText(row?.athlete?.id), name: row?.athlete?.displayName ?? 'Unknown', flag: row?.athlete?.flag?.href },
    ...extra(row),
  }));
}

export function loadGolfRankings(leagueKey) {
  return rankingRows(leagueKey, (row) => ({
    totalPoints: row?.totalPoints ?? 0, numEvents: row?.numEvents ?? 0, avgPoints: row?.averagePoints ?? 0,
  }));
}

export function loadTennisRankings(leagueKey) {
  return rankingRows(leagueKey, (row) => ({ points: row?.points ?? 0, previousRank: row?.previous }));
}

/** The drivers' championship, ranked by points. */
export async function loadDriverStandings(leagueKey) {
  if (!leagueInfo(leagueKey)) return [];
  const answer = await fetchSportsJson(standingsUrl(leagueKey));
  const child = listOf(answer?.children).find((c) => c?.name === 'Driver Standings' || c?.abbreviation === 'Driver');
  return listOf(child?.standings?.entries).filter((entry) => entry?.athlete).map((entry) => {
    const stat = statsByName(entry.stats);
    return {
      driver: {
        id: idText(entry.athlete.id),
        name: entry.athlete.displayName,
        team: entry.team?.displayName ?? '',
        flag: entry.athlete.flag?.href,
        headshot: entry.athlete.headshot?.href,
      },
      points: stat('championshipPts') || stat('points'),
      wins: stat('wins'),
      podiums: stat('podiums') || stat('top5s'),
    };
  }).sort((a, b) => b.points - a.points).map((row, i) => ({ rank: i + 1, ...row }));
}

/** The league's statistical leaders by category. */
export async function loadLeagueLeaders(leagueKey) {
  if (!leagueInfo(leagueKey)) return [];
  const answer = await fetchSportsJson(leagueLeadersUrl(leagueKey));
  return listOf(answer?.leaders?.categories).map((category) => ({
    name: category?.name,
    displayName: category?.displayName,
    shortDisplayName: category?.shortDisplayName,
    leaders: listOf(category?.leaders).map((leader, position) => ({
      rank: leader?.rank ?? position + 1,
      athlete: {
        id: idText(leader?.athlete?.id),
        name: leader?.athlete?.displayName ?? 'Unknown',
        headshot: leader?.athlete?.headshot?.href,
        position: leader?.athlete?.position?.abbreviation ?? leader?.athlete?.position?.displayName,
      },
      team: {
        id: idText(leader?.team?.id),
        name: leader?.team?.displayName ?? 'Unknown',
        shortName: leader?.team?.abbreviation ?? '',
        logo: firstLogo(leader?.team),
      },
      stat: category?.name,
      value: valueText(leader?.value),
      displayValue: leader?.displayValue,
    })),
  }));
}
