import { afterEach, describe, expect, it } from 'vitest';
import { fixture } from '../../../../tests/fakes/sports_server.mjs';
import {
  eventListsEqual, eventSignature, formatGameDay, formatGameDayTime, formatGameTime, isLiveOrStarted, liveStatusText,
  normalizeSportsEvent,
} from './events.js';

const eventsOf = (file, key) => fixture(file).events.map((event) => normalizeSportsEvent(event, key));
const NOW = Date.UTC(2026, 0, 10, 20);

describe('normalizeSportsEvent', () => {
  it('reads a team game: sides by home and away, scores, channels, venue', () => {
    const [live, scheduled, finished] = eventsOf('scoreboard-team.json', 'nfl');
    expect(live).toMatchObject({
      id: '401001', title: 'Harbor Gulls at Ridge Bears', status: 'live', period: '2', timeElapsed: '5:32',
      league: { id: 'nfl', name: 'NFL', sport: 'football' }, homeScore: 21, awayScore: 14, venue: 'Ridge Field',
      homeTeam: { id: '12', name: 'Ridge Bears', shortName: 'RB', logo: 'http://127.0.0.1:9/logos/rb.png', leagueId: 'nfl' },
      awayTeam: { id: '7', name: 'Harbor Gulls', logo: 'http://127.0.0.1:9/logos/hg.png' },
    });
    expect(live.startTime).toEqual(new Date('2026-01-10T18:00Z'));
    expect(live.matches).toBeUndefined();
    // The competition's repeat stays; the event's own repeat of it does not.
    expect(live.channels.map((c) => c.name)).toEqual(['Loop Sports', 'Loop Sports', 'Channel Nine']);
    expect(live.channels[0].country).toBe('national');
    expect(scheduled).toMatchObject({ status: 'scheduled', venue: 'Coast Dome', homeScore: undefined, awayScore: undefined });
    expect(scheduled.awayTeam).toEqual({ id: '3', name: 'Unknown', shortName: undefined, logo: 'https://a.espncdn.com/i/teamlogos/nfl/500/3.png', leagueId: 'nfl' });
    expect(finished).toMatchObject({ status: 'finished', homeScore: 3, awayScore: undefined });
    expect(finished.homeTeam).toMatchObject({ id: 'a5', name: 'Sam Solo', shortName: 'S. Solo', logo: 'http://127.0.0.1:9/h/a5.png' });
    expect(finished.awayTeam).toMatchObject({ id: '6', name: 'Unknown' });
    expect(normalizeSportsEvent({ id: 1, competitions: [{}] }, 'cricket-x')).toMatchObject({
      league: { id: 'cricket-x', name: 'CRICKET-X' }, homeTeam: { id: '', name: 'TBD' }, channels: [],
    });
  });

  it('reads a fight card: bouts by order, the last one the main event', () => {
    const [card] = eventsOf('scoreboard-ufc.json', 'ufc');
    expect(card.matches.map((m) => m.id)).toEqual(['b1', 'b2', 'b3']);
    expect(card.awayTeam).toMatchObject({ id: 'f5', name: 'Sid Stone', leagueId: 'ufc' });
    expect(card.homeTeam).toMatchObject({ id: 'f6', name: 'Rex Reed', shortName: 'R. Reed' });
    expect(card).toMatchObject({ homeScore: 1, venue: 'Main Cage Hall', league: { id: 'ufc' } });
    expect(card.channels).toEqual([{ name: 'Fight Loop', country: undefined }]);
    expect(card.matches[0]).toMatchObject({
      awayName: 'Al First', awayLogo: 'http://127.0.0.1:9/h/f1.png', awayRecord: '12-1-0', homeName: 'Ben Second',
      homeRecord: '10-2-0', subtitle: 'LW', status: 'finished',
    });
    expect(card.matches[1]).toMatchObject({ homeName: 'TBD', status: 'scheduled', subtitle: 'FW' });
  });

  it('reads a race: drivers by order (unordered last), points from the record', () => {
    const [race] = eventsOf('scoreboard-f1.json', 'f1');
    expect(race.matches.map((m) => m.awayName)).toEqual(['Max First', 'Ivy Second', 'Nico Late']);
    expect(race.matches[0]).toMatchObject({
      homeName: 'Red Works', homeLogo: 'http://127.0.0.1:9/t/red.png', subtitle: '1:32:10.5', points: 25, awayRecord: '25 pts',
      status: 'finished', position: 1,
    });
    expect(race.matches[1]).toMatchObject({ homeName: 'Blue Works', subtitle: '+1.234', points: 18 });
    expect(race.matches[2]).toMatchObject({ homeName: 'Unknown', subtitle: '', points: undefined, awayRecord: undefined, position: 0 });
    expect(race.homeTeam).toMatchObject({ id: 'd1', name: 'Max First', shortName: 'M. First' });
    expect(race.awayTeam).toMatchObject({ id: 'd2', name: 'Ivy Second' });
    expect([race.homeScore, race.awayScore]).toEqual([5530, undefined]);
    expect(race.venue).toBe('Loop Circuit');
  });

  it('reads a golf tournament: the tournament at home, the leader away, rounds as texts', () => {
    const [golf] = eventsOf('scoreboard-golf.json', 'pga');
    expect(golf.homeTeam).toEqual({ id: '800300', name: 'Loop Open', shortName: 'Loop Open' });
    expect(golf.awayTeam).toMatchObject({ id: 'g1', name: 'Lea Leader', logo: 'http://127.0.0.1:9/f/se.png' });
    expect(golf.matches.map((m) => [m.awayName, m.subtitle, m.roundScores])).toEqual([
      ['Lea Leader', '-12', ['66', '66']],
      ['Gus Two', '-8', ['68', '']],
    ]);
    expect(golf.homeScore).toBeUndefined();
    const empty = normalizeSportsEvent({ id: 'x', competitions: [{ competitors: [] }] }, 'lpga');
    expect(empty.awayTeam).toEqual({ id: '', name: 'Leader TBD' });
  });

  it('reads a tennis draw: the first live match is featured, even in a later group', () => {
    const [tennis] = eventsOf('scoreboard-tennis.json', 'atp');
    expect(tennis.matches.map((m) => m.id)).toEqual(['m1', 'm2']);
    expect(tennis.matches[0]).toMatchObject({ awayName: 'Ana Ace', homeName: 'B. Base', roundScores: ['6-4', '7'], subtitle: 'Final', groupName: "Men's Singles" });
    expect(tennis.awayTeam).toEqual({ id: 'm2', name: 'Cid Court', logo: undefined });
    expect(tennis.homeTeam).toEqual({ id: 'm2', name: 'Dan Deuce', logo: 'http://127.0.0.1:9/f/fr.png' });
    expect(tennis).toMatchObject({ venue: 'Loop Tennis Centre', channels: [{ name: 'Court TV Loop' }] });
    expect(tennis.homeScore).toBeUndefined();
  });
});

describe('live judgement', () => {
  const live = (sport, period, clock) => ({ status: 'live', period, timeElapsed: clock, league: { sport }, startTime: new Date(NOW) });

  it.each([
    [live('hockey', '4'), 'OT'],
    [live('hockey', '5', '2:00'), 'SO 2:00'],
    [live('hockey', '7'), '4OT'],
    [live('hockey', '2', '10:00'), '2nd 10:00'],
    [live('hockey', '0'), '-'],
    [live('baseball', '11'), '11th'],
    [live('baseball', '3'), '3rd'],
    [live('baseball', undefined, 'Top'), '- Top'],
    [live('football', '2', '5:32'), 'Q2 5:32'],
    [live('basketball'), 'Q-'],
    [live('soccer', '2', "67'"), "67'"],
    [live('Rugby'), 'LIVE'],
    [{ status: 'scheduled', startTime: new Date(NOW - 60_000), league: { sport: 'football' } }, 'LIVE'],
    [{ status: 'scheduled', startTime: new Date(NOW - 60_000), timeElapsed: '0:00', league: { sport: 'football' } }, '0:00'],
    [{ status: 'scheduled', startTime: new Date(NOW + 60_000) }, ''],
    [{ status: 'finished', startTime: new Date(NOW - 60_000), timeElapsed: '0:00' }, ''],
  ])('%j shows %j', (event, text) => {
    expect(liveStatusText(event, NOW)).toBe(text);
  });

  it('counts a game as started once its start has passed', () => {
    expect(isLiveOrStarted({ status: 'scheduled', startTime: new Date(NOW) }, NOW)).toBe(true);
    expect(isLiveOrStarted({ status: 'scheduled', startTime: new Date(NOW + 1) }, NOW)).toBe(false);
    expect(isLiveOrStarted({ status: 'finished', startTime: new Date(NOW - 1) }, NOW)).toBe(false);
    expect(isLiveOrStarted({ status: 'live', startTime: new Date(NOW + 1) }, NOW)).toBe(true);
  });

  it('compares lists by ids and signatures, not by order', () => {
    const events = eventsOf('scoreboard-team.json', 'nfl');
    expect(eventSignature(events[0])).toBe(`401001|live|21|14|2|5:32|NFL|RB|HG|${Date.parse('2026-01-10T18:00Z')}`);
    expect(eventListsEqual(events, [...events].reverse())).toBe(true);
    const ticked = events.map((event, i) => (i === 0 ? { ...event, timeElapsed: '5:31' } : event));
    expect(eventListsEqual(events, ticked)).toBe(false);
    expect(eventListsEqual(events, events.slice(1))).toBe(false);
    expect(eventListsEqual(events, [events[0], events[0], events[1]])).toBe(false);
  });
});

describe('time labels', () => {
  const zone = process.env.TZ;
  afterEach(() => { process.env.TZ = zone; });

  it('name today and tomorrow by the local calendar, other days by weekday and date', () => {
    process.env.TZ = 'UTC';
    const now = new Date(Date.UTC(2026, 0, 10, 23, 0));
    expect(formatGameDay(new Date(Date.UTC(2026, 0, 10, 1)), now)).toBe('Today');
    expect(formatGameDay(new Date(Date.UTC(2026, 0, 11, 23, 59)), now)).toBe('Tomorrow');
    expect(formatGameDay(new Date(Date.UTC(2026, 0, 12, 0, 0)), now)).toBe('Mon, Jan 12');
    expect(formatGameTime(new Date(Date.UTC(2026, 0, 10, 19, 5)), '24h')).toBe('19:05');
    expect(formatGameTime(new Date(Date.UTC(2026, 0, 10, 19, 5)), '12h')).toBe('07:05 PM');
    expect(formatGameDayTime(new Date(Date.UTC(2026, 0, 11, 8, 30)), '24h', now)).toBe('Tomorrow 08:30');
  });
});
