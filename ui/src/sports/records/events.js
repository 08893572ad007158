// `SportsEvent`: the one shape of a game in every list, built from one event
// of a scoreboard or schedule answer, whatever the sport's own shape.
import i18n from '../../i18n/index.js';
import { teamLogoUrl } from '../client/images.js';
import { leagueInfo } from '../client/leagues.js';

const listOf = (value) => (Array.isArray(value) ? value : []);
const idText = (value) => (value === undefined || value === null ? '' : String(value));
const byOrder = (missing) => (a, b) => (a?.order ?? missing) - (b?.order ?? missing);

/** "live", "finished" or "scheduled" from a service status object. */
export function statusOf(status) {
  const state = status?.type?.state;
  if (state === 'in') return 'live';
  if (state === 'post') return 'finished';
  return 'scheduled';
}

/** A competitor's score as an integer, or undefined. */
export function scoreOf(score) {
  if (typeof score === 'number') return score;
  if (score && typeof score === 'object' && score.value !== undefined && score.value !== null) {
    const value = Math.round(Number(score.value));
    return Number.isNaN(value) ? undefined : value;
  }
  if (typeof score === 'string' && score !== '') {
    const value = Number.parseInt(score, 10);
    return Number.isNaN(value) ? undefined : value;
  }
  return undefined;
}

/** The competition's broadcast names in order, then the event's own not yet listed. */
function channelsOf(competition, event) {
  const channels = [];
  for (const broadcast of listOf(competition?.broadcasts)) {
    for (const name of listOf(broadcast?.names)) channels.push({ name, country: broadcast.market });
  }
  for (const broadcast of listOf(event?.broadcasts)) {
    for (const name of listOf(broadcast?.names)) {
      if (!channels.some((channel) => channel.name === name)) channels.push({ name, country: broadcast.market });
    }
  }
  return channels;
}

const venueOf = (competition, event) => competition?.venue?.fullName ?? listOf(event?.venues)[0]?.fullName;

function leagueOf(key) {
  const info = leagueInfo(key);
  return info ? { id: key, name: info.name, sport: info.sport } : { id: key, name: String(key).toUpperCase(), sport: undefined };
}

function baseOf(event, key) {
  const status = event?.status;
  return {
    id: idText(event?.id),
    title: event?.name ?? '',
    league: leagueOf(key),
    startTime: new Date(event?.date),
    status: statusOf(status),
    period: status?.period === undefined || status?.period === null ? undefined : String(status.period),
    timeElapsed: status?.displayClock,
  };
}

const athleteName = (athlete, missing) => athlete?.displayName ?? athlete?.fullName ?? missing;

function athleteSide(athlete, key, missing = 'Unknown') {
  return { id: idText(athlete.id), name: athleteName(athlete, missing), shortName: athlete.shortName, logo: athlete.headshot?.href, leagueId: key };
}

function teamSide(competitor, key) {
  if (!competitor) return { id: '', name: 'TBD', leagueId: key };
  if (competitor.athlete) return athleteSide(competitor.athlete, key);
  const { team } = competitor;
  if (team) {
    return {
      id: idText(team.id),
      name: team.displayName ?? 'Unknown',
      shortName: team.abbreviation,
      logo: listOf(team.logos)[0]?.href ?? team.logo ?? teamLogoUrl(team.id, key),
      leagueId: key,
    };
  }
  return { id: idText(competitor.id), name: 'Unknown', leagueId: key };
}

function teamEvent(event, key) {
  const competition = listOf(event?.competitions)[0];
  const competitors = listOf(competition?.competitors);
  const home = competitors.find((c) => c?.homeAway === 'home');
  const away = competitors.find((c) => c?.homeAway === 'away');
  return {
    ...baseOf(event, key),
    homeTeam: teamSide(home, key),
    awayTeam: teamSide(away, key),
    homeScore: scoreOf(home?.score),
    awayScore: scoreOf(away?.score),
    channels: channelsOf(competition, event),
    venue: venueOf(competition, event),
  };
}

function fighter(competitor) {
  if (competitor?.athlete) return athleteSide(competitor.athlete, 'ufc');
  return { id: idText(competitor?.id), name: 'TBD' };
}

function fightCardEvent(event) {
  const bouts = [...listOf(event?.competitions)].sort(byOrder(0));
  const main = bouts[bouts.length - 1];
  const [away, home] = [...listOf(main?.competitors)].sort(byOrder(0));
  const matches = bouts.map((bout) => {
    const [first, second] = [...listOf(bout?.competitors)].sort(byOrder(0));
    return {
      id: idText(bout?.id),
      awayName: first?.athlete ? athleteName(first.athlete, 'Unknown') : 'TBD',
      awayLogo: first?.athlete?.headshot?.href,
      homeName: second?.athlete ? athleteName(second.athlete, 'Unknown') : 'TBD',
      homeLogo: second?.athlete?.headshot?.href,
      awayRecord: listOf(first?.records)[0]?.summary,
      homeRecord: listOf(second?.records)[0]?.summary,
      subtitle: bout?.type?.abbreviation,
      status: statusOf(bout?.status),
    };
  });
  return {
    ...baseOf(event, 'ufc'),
    awayTeam: fighter(away),
    homeTeam: fighter(home),
    homeScore: scoreOf(home?.score),
    awayScore: scoreOf(away?.score),
    channels: channelsOf(main, event),
    venue: venueOf(main, event),
    matches,
  };
}

function scoreText(score) {
  if (score && typeof score === 'object') return score.displayValue ?? '';
  if (typeof score === 'string' || typeof score === 'number') return String(score);
  return '';
}

const lineScores = (lines) => listOf(lines).map((line) => line?.displayValue
  ?? (line?.value === undefined || line?.value === null ? '' : String(line.value)));

function raceEvent(event, key) {
  const competition = listOf(event?.competitions)[0];
  const drivers = [...listOf(competition?.competitors)].sort(byOrder(999));
  const matches = drivers.map((driver) => {
    const points = Number.parseInt(listOf(driver?.records)[0]?.summary, 10);
    const scored = !Number.isNaN(points);
    return {
      id: idText(driver?.id),
      awayName: athleteName(driver?.athlete, 'Unknown'),
      homeName: driver?.team?.displayName ?? driver?.team?.name ?? 'Unknown',
      awayLogo: driver?.athlete?.headshot?.href,
      homeLogo: listOf(driver?.team?.logos)[0]?.href,
      subtitle: scoreText(typeof driver?.score === 'number' ? undefined : driver?.score),
      points: scored ? points : undefined,
      awayRecord: scored ? `${points} pts` : undefined,
      status: 'finished',
      position: driver?.order ?? 0,
    };
  });
  const side = (driver) => (driver?.athlete
    ? { id: idText(driver.athlete.id ?? driver.id), name: athleteName(driver.athlete, 'TBD'), shortName: driver.athlete.shortName, logo: driver.athlete.headshot?.href }
    : { id: '', name: 'TBD' });
  const objectValue = (score) => (score && typeof score === 'object' ? score.value : undefined);
  return {
    ...baseOf(event, key),
    homeTeam: side(drivers[0]),
    awayTeam: side(drivers[1]),
    homeScore: objectValue(drivers[0]?.score),
    awayScore: objectValue(drivers[1]?.score),
    channels: channelsOf(competition, event),
    venue: venueOf(competition, event),
    matches,
  };
}

function golfEvent(event, key) {
  const competition = listOf(event?.competitions)[0];
  const players = [...listOf(competition?.competitors)].sort(byOrder(999));
  const matches = players.map((player) => ({
    id: idText(player?.id),
    awayName: athleteName(player?.athlete, 'Unknown'),
    homeName: '',
    awayLogo: player?.athlete?.flag?.href,
    subtitle: scoreText(player?.score),
    position: player?.order,
    roundScores: lineScores(player?.linescores),
  }));
  const leader = players[0]?.athlete;
  return {
    ...baseOf(event, key),
    homeTeam: { id: idText(event?.id), name: event?.name ?? '', shortName: event?.shortName },
    awayTeam: leader
      ? { id: idText(leader.id), name: athleteName(leader, 'Leader'), shortName: leader.shortName, logo: leader.flag?.href }
      : { id: '', name: 'Leader TBD' },
    channels: channelsOf(competition, event),
    venue: venueOf(competition, event),
    matches,
  };
}

function tennisEvent(event, key) {
  const matches = [];
  for (const group of listOf(event?.groups)) {
    for (const competition of listOf(group?.competitions)) {
      const players = listOf(competition?.competitors);
      if (players.length < 2) continue;
      const name = (player) => player?.athlete?.displayName ?? player?.athlete?.shortName ?? 'TBD';
      const type = competition?.status?.type;
      matches.push({
        id: idText(competition?.id),
        awayName: name(players[0]),
        homeName: name(players[1]),
        awayLogo: players[0]?.athlete?.flag?.href,
        homeLogo: players[1]?.athlete?.flag?.href,
        roundScores: lineScores(competition?.linescores),
        status: statusOf(competition?.status),
        subtitle: type?.shortDetail ?? type?.detail ?? '',
        groupName: group?.grouping?.displayName,
      });
    }
  }
  const featured = matches.find((m) => m.status === 'live') ?? matches.find((m) => m.status === 'finished') ?? matches[0];
  return {
    ...baseOf(event, key),
    awayTeam: featured ? { id: featured.id, name: featured.awayName, logo: featured.awayLogo } : { id: '', name: 'TBD' },
    homeTeam: featured ? { id: featured.id, name: featured.homeName, logo: featured.homeLogo } : { id: '', name: 'TBD' },
    channels: channelsOf(null, event),
    venue: event?.venue?.displayName ?? event?.venue?.fullName,
    matches,
  };
}

/** One raw service event of the league as a `SportsEvent`. */
export function normalizeSportsEvent(event, leagueKey) {
  switch (leagueKey) {
    case 'ufc': return fightCardEvent(event);
    case 'f1': case 'nascar': case 'indycar': return raceEvent(event, leagueKey);
    case 'pga': case 'lpga': return golfEvent(event, leagueKey);
    case 'atp': case 'wta': return tennisEvent(event, leagueKey);
    default: return teamEvent(event, leagueKey);
  }
}

const startMs = (event) => new Date(event?.startTime).getTime();

/** Live, or scheduled with its start passed: a game counts as on before the service says so. */
export function isLiveOrStarted(event, now = Date.now()) {
  if (event?.status === 'live') return true;
  return event?.status === 'scheduled' && startMs(event) <= now;
}

function ordinal(n) {
  return `${n}${{ 1: 'st', 2: 'nd', 3: 'rd' }[n] ?? 'th'}`;
}

function hockeyPeriod(n) {
  if (n >= 1 && n <= 3) return ordinal(n);
  if (n === 4) return 'OT';
  if (n === 5) return 'SO';
  return n >= 6 ? `${n - 3}OT` : '-';
}

/** The short text of a score ticker: the clock, the period or inning, or nothing for a game not on. */
export function liveStatusText(event, now = Date.now()) {
  const clock = event?.timeElapsed;
  if (event?.status === 'scheduled' && isLiveOrStarted(event, now)) return clock || i18n.t('sports:statusLive');
  if (event?.status !== 'live') return '';
  const withClock = (text) => (clock ? `${text} ${clock}` : text);
  const period = Number.parseInt(event.period, 10);
  const hasPeriod = !Number.isNaN(period);
  switch (String(event.league?.sport ?? '').toLowerCase()) {
    case 'football':
    case 'basketball':
      return withClock(`Q${event.period || '-'}`);
    case 'baseball':
      return withClock(hasPeriod ? ordinal(period) : '-');
    case 'hockey':
      return withClock(hasPeriod ? hockeyPeriod(period) : '-');
    default:
      return clock || i18n.t('sports:statusLive');
  }
}

/** One text that changes whenever anything a score ticker shows of the event changes. */
export function eventSignature(event) {
  const side = (team) => team?.shortName || team?.name;
  const start = startMs(event);
  return [
    event?.id, event?.status, event?.homeScore, event?.awayScore, event?.period, event?.timeElapsed,
    event?.league?.name, side(event?.homeTeam), side(event?.awayTeam), Number.isNaN(start) ? undefined : start,
  ].map((part) => (part === undefined || part === null ? '' : String(part))).join('|');
}

/** Whether two lists hold the same events with the same signatures, in any order. */
export function eventListsEqual(a, b) {
  if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
  const signatures = new Map(a.map((event) => [event.id, eventSignature(event)]));
  if (signatures.size !== new Set(b.map((event) => event.id)).size) return false;
  return b.every((event) => signatures.get(event.id) === eventSignature(event));
}

/** The start's time of day, on a "12h" or "24h" clock, in the page's language. */
export function formatGameTime(date, clockFormat) {
  return new Intl.DateTimeFormat(i18n.language || undefined, { hour: '2-digit', minute: '2-digit', hour12: clockFormat !== '24h' })
    .format(new Date(date));
}

const dayKey = (d) => `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;

/** "Today", "Tomorrow", else the short weekday, month and day. */
export function formatGameDay(date, now = new Date()) {
  const day = new Date(date);
  const today = new Date(now);
  const tomorrow = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1);
  if (dayKey(day) === dayKey(today)) return i18n.t('time:today');
  if (dayKey(day) === dayKey(tomorrow)) return i18n.t('time:tomorrow');
  return new Intl.DateTimeFormat(i18n.language || undefined, { weekday: 'short', month: 'short', day: 'numeric' }).format(day);
}

export function formatGameDayTime(date, clockFormat, now = new Date()) {
  return `${formatGameDay(date, now)} ${formatGameTime(date, clockFormat)}`;
}
