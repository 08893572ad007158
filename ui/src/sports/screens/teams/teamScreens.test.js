import { describe, expect, it } from 'vitest';
import { displayOrder, favoriteEvents, favoriteKey, moveCard, todayGames } from './favoritesModel.js';
import { addDays, gamesOfDay, groupTeamsByDivision, isPreseason, monthGrid, railAnchor, teamDivision } from './leagueModel.js';
import { groupSeries, injuryClass, seriesRecord } from './teamModel.js';
import { repairCandidates } from './RepairDialog.jsx';
import { webAddress } from './serviceLinks.js';

const NOW = new Date(2026, 2, 10, 15, 0).getTime();
const at = (day, hours, minutes = 0) => new Date(2026, 2, day, hours, minutes);
const side = (id, leagueId = 'nba') => ({ id, name: `Team ${id}`, leagueId });
const game = (id, home, away, { status = 'scheduled', start = at(10, 20), homeScore, awayScore, league = 'nba' } = {}) => ({
  id, status, startTime: start, homeScore, awayScore, league: { id: league }, homeTeam: side(home, league), awayTeam: side(away, league),
});
const fav = (id, extra = {}) => ({ id, name: `Team ${id}`, leagueId: 'nba', ...extra });

describe('division of a team in the Teams view', () => {
  it.each([
    ['Brooklyn Nets', { location: 'Brooklyn', name: 'Nets' }, 'Atlantic Division'],
    ['Charlotte Hornets', { location: 'Charlotte', name: 'Charlotte Hornets' }, 'Southeast Division'],
    ['abbreviation GS', { id: '999', name: 'Bay Area', abbreviation: 'GS' }, 'Pacific Division'],
    ['team id 7', { id: '7', name: 'Mile High' }, 'Northwest Division'],
    ['standing summary', { id: '999', name: 'Nowhere', standingSummary: '2nd in Pacific' }, 'Pacific Division'],
    ['nothing', { id: '999', name: 'Nowhere' }, 'All Teams'],
  ])('%s', (_, team, division) => {
    expect(teamDivision('nba', team)).toBe(division);
  });

  it('orders divisions by the known order, others by name, "All Teams" last', () => {
    const teams = [{ id: 'a', name: 'Nowhere' }, { id: 'b', name: 'x', standingSummary: '1st in Zeta' },
      { id: 'c', name: 'Lakers' }, { id: 'd', name: 'Celtics' }, { id: 'e', name: 'y', standingSummary: '3rd in Alpha' }];
    expect(groupTeamsByDivision('nba', teams).map((g) => g.name))
      .toEqual(['Atlantic Division', 'Pacific Division', 'Alpha', 'Zeta', 'All Teams']);
  });
});

describe('team schedule series', () => {
  const home = (id, day, own, other) => game(id, '1', '2', { status: 'finished', start: at(day, 19), homeScore: own, awayScore: other });
  it('three home games against one opponent and then an away game make one series and one game', () => {
    const away = game('4', '2', '1', { start: at(8, 19) });
    const items = groupSeries([home('1', 2, 100, 90), home('2', 3, 80, 90), home('3', 4, 85, 85), away], '1');
    expect(items.map((item) => item.kind)).toEqual(['series', 'game']);
    expect(items[0]).toMatchObject({ id: 'series-1-3', wins: 1, losses: 1, draws: 1, isHome: true });
    expect(seriesRecord(items[0])).toEqual({ text: '1-1-1', tone: 'draw' });
  });

  it('a series with a game still to play has no record pill', () => {
    const [series] = groupSeries([home('1', 2, 100, 90), game('2', '1', '2', { start: at(20, 19) })], '1');
    expect(seriesRecord(series)).toBeUndefined();
  });
});

it.each([['IR', 'out'], ['Out', 'out'], ['Day-To-Day', 'questionable'], ['Doubtful', 'probable']])(
  'injury status %s is classed %s', (status, expected) => { expect(injuryClass(status)).toBe(expected); },
);

describe('favourites', () => {
  it('finds live and next games only in the favourite\'s own league', () => {
    const events = [game('x', '1', '9', { league: 'nfl', status: 'live' }), game('a', '1', '2', { status: 'live' }), game('b', '3', '1')];
    expect(favoriteEvents(fav('1'), events, null, NOW)).toMatchObject({ live: { id: 'a' }, next: { id: 'b' } });
    expect(favoriteEvents(fav('1', { leagueId: 'nhl' }), events, null, NOW)).toEqual({ live: undefined, next: undefined });
  });

  it('today\'s games: a game between two favourites once, tonight in, after midnight out', () => {
    const games = {
      1: { next: game('g1', '1', '2', { start: at(10, 23, 30) }) },
      2: { next: game('g1', '1', '2', { start: at(10, 23, 30) }) },
      3: { next: game('g3', '3', '4', { start: at(11, 0, 30) }) },
      4: { live: game('g4', '4', '8', { status: 'live', start: at(10, 14) }) },
    };
    const today = todayGames(['1', '2', '3', '4'].map((id) => fav(id)), (f) => games[f.id], NOW);
    expect(today.map((g) => [g.event.id, g.live])).toEqual([['g1', false], ['g4', true]]);
  });

  it('orders pinned first, then live ones, otherwise as stored; a drag stores the shown order', () => {
    const list = [fav('1'), fav('2'), fav('3', { isPinned: true }), fav('4')];
    const shown = displayOrder(list, (f) => f.id === '4');
    expect(shown.map((f) => f.id)).toEqual(['3', '4', '1', '2']);
    expect(moveCard(shown, 2, 0).map((f) => f.id)).toEqual(['1', '3', '4', '2']);
  });

  it.each([
    [fav('1'), 'nba-1'],
    [{ id: '5', name: 'Real  Oviedo!' }, 'unknown-5-real-oviedo-'],
    [{ id: '5' }, 'unknown-5-unknown'],
  ])('keys %o as %s', (favorite, key) => { expect(favoriteKey(favorite)).toBe(key); });

  it('repair candidates: the same id or names that hold one another', () => {
    const teams = [{ id: '3', name: 'Elsewhere' }, { id: '8', name: 'Valley Owls FC', shortName: 'Owls' }, { id: '9', name: 'Ridge' }];
    expect(repairCandidates({ id: '3', name: 'Valley Owls' }, teams).map((t) => t.id)).toEqual(['3', '8']);
    expect(repairCandidates({ id: '4', name: '' }, teams)).toEqual([]);
  });
});

describe('league games by date', () => {
  it('a day six days ahead becomes the centre of the rail; a day within three keeps it', () => {
    const anchor = at(10, 0);
    expect(railAnchor(anchor, addDays(anchor, 6))).toEqual(at(16, 0));
    expect(railAnchor(anchor, addDays(anchor, 3))).toBe(anchor);
  });

  it.each([
    ['February 2026 (starts on a Sunday, 28 days)', new Date(2026, 1, 1), 28, 1, 28],
    ['March 2026 (31 days from a Sunday)', new Date(2026, 2, 1), 35, 1, 4],
    ['May 2026 (from a Friday)', new Date(2026, 4, 1), 42, 26, 6],
  ])('calendar of %s: whole weeks from a Sunday', (_, month, cells, firstDay, lastDay) => {
    const grid = monthGrid(month);
    expect(grid).toHaveLength(cells);
    expect(grid[0].date.getDay()).toBe(0);
    expect([grid[0].date.getDate(), grid[cells - 1].date.getDate()]).toEqual([firstDay, lastDay]);
    expect(grid.filter((cell) => cell.inMonth)).toHaveLength(new Date(month.getFullYear(), month.getMonth() + 1, 0).getDate());
  });

  it('standings with neither wins nor losses anywhere are preseason', () => {
    expect(isPreseason([{ teams: [{ wins: 0, losses: 0 }, { wins: 0, losses: 0 }] }])).toBe(true);
    expect(isPreseason([{ teams: [{ wins: 0, losses: 0 }] }, { teams: [{ wins: 1, losses: 0 }] }])).toBe(false);
  });

  it('shows the first 50 of 60 games of the day by start time', () => {
    const events = Array.from({ length: 60 }, (_, i) => game(String(i), '1', '2', { start: at(10, 23, 59 - i) }));
    events.push(game('other', '1', '2', { start: at(11, 0, 1) }));
    const shown = gamesOfDay(events, at(10, 0));
    expect(shown).toHaveLength(50);
    expect(shown[0].id).toBe('59');
    expect(shown.map((e) => e.id)).not.toContain('other');
  });
});

it.each([
  ['https://news.test/a', 'https://news.test/a'], ['http://news.test/b', 'http://news.test/b'],
  ['javascript:alert(1)', null], ['file:///etc/passwd', null], ['not a url', null], [undefined, null],
])('opens %s only as a web address', (url, expected) => { expect(webAddress(url)).toBe(expected); });
