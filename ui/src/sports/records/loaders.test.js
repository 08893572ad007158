import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const NOW = Date.UTC(2026, 5, 15, 12);
const NFL = '/apis/site/v2/sports/football/nfl';
const CORE_NFL = '/v2/sports/football/leagues/nfl';

let served;
let sports;

beforeEach(async () => {
  vi.useFakeTimers({ now: NOW, toFake: ['Date'] });
  vi.resetModules();
  const { installSportsFake } = await import('../client/testing.js');
  served = installSportsFake();
  sports = await import('../index.js');
});

afterEach(() => {
  served.restore();
  vi.useRealTimers();
});

const answer = (target, value) => { served.fake.answers[target] = value; };
const entry = (id, abbreviation, stats) => ({
  team: { id, displayName: `Team ${id}`, abbreviation },
  stats: Object.entries(stats).map(([name, value]) => ({ name, value })),
});

describe('standings', () => {
  it('reads the fixture: win percentage from the record when the fraction is 0, streaks, ranks by fraction', async () => {
    const [east] = await sports.loadStandings('nba');
    expect(east).toMatchObject({ name: 'East', isConference: true });
    expect(east.teams.map((row) => [row.name, row.rank, row.winPercent, row.streak, row.gamesBehind, row.ties])).toEqual([
      ['Ridge Bears', 1, '70.6', 'W3', undefined, 0],
      ['Harbor Gulls', 2, '58.8', 'L2', undefined, 1],
    ]);
    expect(east.teams.map((row) => row.division)).toEqual(['Pacific', 'Northwest']);
    // A league without a division table: the conference's name.
    const [mls] = await sports.loadStandings('soccer-usa.1');
    expect(mls.teams.map((row) => row.division)).toEqual(['East', 'East']);
  });

  it.each([
    ['no ranks: by win fraction, ranked 1..n', [[0.3, 0], [0.7, 0], [0.5, 0]], [['2', 1], ['3', 2], ['1', 3]]],
    ['some ranks: by rank, unranked last', [[0.3, 2], [0.7, 0], [0.5, 1]], [['3', 1], ['1', 2], ['2', 0]]],
  ])('orders a table with %s', async (_, rows, order) => {
    answer(`${NFL.replace('/site/v2', '/v2')}/standings`, {
      name: 'Loop Ladder',
      standings: { entries: rows.map(([fraction, rank], i) => entry(String(i + 1 + 100), 'XX', { winPercent: fraction, rank, streak: 0, gamesBehind: 1.5 })) },
    });
    const [table] = await sports.loadStandings('nfl');
    expect(table).toMatchObject({ name: 'Loop Ladder', isConference: false });
    expect(table.teams.map((row) => [row.id.slice(-1), row.rank])).toEqual(order);
    expect(table.teams[0]).toMatchObject({ streak: undefined, gamesBehind: '1.5', division: undefined });
  });

  it('regroups NFL rows into the eight divisions in order, unknown teams in Other after them', () => {
    const row = (id, shortName, winPercentValue, wins, division) => ({ id, shortName, winPercentValue, wins, division, rank: 0 });
    const tables = [
      { name: 'AFC', isConference: true, teams: [row('2', 'BUF', 0.5, 8, 'AFC East'), row('x', 'ZZZ', 0.9, 9, undefined), row('15', 'MIA', 0.5, 9, 'AFC East')] },
      { name: 'NFC', isConference: true, teams: [row('26', 'SEA', 0.6, 10, 'NFC West'), row('34', 'HOU', 0.1, 1, 'AFC South')] },
    ];
    const groups = sports.groupStandingsByDivision('nfl', tables);
    expect(groups.map((g) => [g.name, g.teams.map((t) => `${t.shortName}${t.rank}`)])).toEqual([
      ['AFC East', ['MIA1', 'BUF2']],
      ['AFC South', ['HOU1']],
      ['NFC West', ['SEA1']],
      ['Other', ['ZZZ1']],
    ]);
    expect(groups.every((g) => g.isConference === false)).toBe(true);
    expect(tables[0].teams[0].rank).toBe(0);
    expect(sports.groupStandingsByDivision('soccer-eng.1', tables)).toBe(tables);
  });

  it('finds a division by id first, then by abbreviation', async () => {
    answer('/apis/v2/sports/hockey/nhl/standings', { children: [{ name: 'West', standings: { entries: [entry('129764', 'XXX', {}), entry('999', 'VGK', {})] } }] });
    const [west] = await sports.loadStandings('nhl');
    expect(west.teams.map((row) => row.division)).toEqual(['Central', 'Pacific']);
  });

  it('re-ranks drivers by points', async () => {
    const driver = (id, stats) => ({ athlete: { id, displayName: `Driver ${id}` }, team: { displayName: 'Works' }, stats: Object.entries(stats).map(([name, value]) => ({ name, value })) });
    answer('/apis/v2/sports/racing/f1/standings', {
      children: [
        { name: 'Constructor Standings', standings: { entries: [{ team: {} }] } },
        { abbreviation: 'Driver', standings: { entries: [driver('a', { rank: 1, points: 10, top5s: 2 }), driver('b', { rank: 2, championshipPts: 20, wins: 1, podiums: 3 }), { team: {} }] } },
      ],
    });
    expect(await sports.loadDriverStandings('f1')).toEqual([
      { rank: 1, driver: { id: 'b', name: 'Driver b', team: 'Works', flag: undefined, headshot: undefined }, points: 20, wins: 1, podiums: 3 },
      { rank: 2, driver: { id: 'a', name: 'Driver a', team: 'Works', flag: undefined, headshot: undefined }, points: 10, wins: 0, podiums: 2 },
    ]);
  });
});

describe('team pages', () => {
  it('reads details, the record and the next game, skipping repeated athletes', async () => {
    answer(`${NFL}/teams/12?enable=roster`, {
      team: {
        id: 12, displayName: 'Ridge Bears', shortDisplayName: 'Bears', logos: [{ href: 'l.png' }],
        record: { items: [
          { type: 'total', summary: '10-7', stats: [{ name: 'wins', value: 10 }, { name: 'losses', value: 7 }, { name: 'ties', value: 0 }, { name: 'differential', value: 31 }] },
          { type: 'road', summary: '4-4' },
        ] },
        nextEvent: [{ id: 'n1', name: 'Next', date: '2026-06-20T18:00Z', competitions: [{ status: { type: { state: 'pre' } }, competitors: [] }] }],
        athletes: [{ id: 1, displayName: 'One', position: { abbreviation: 'QB' }, experience: { displayValue: '3rd Season' } }, { id: 1, displayName: 'Again' }, { displayName: 'No id' }],
      },
    });
    const team = await sports.loadTeamDetails('12', 'nfl');
    expect(team).toMatchObject({ id: '12', name: 'Ridge Bears', shortName: 'Bears', logo: 'l.png', nextEvent: { id: 'n1' } });
    expect(team.record).toMatchObject({ overall: '10-7', home: '', away: '4-4', wins: 10, losses: 7, ties: undefined, pointDifferential: 31 });
    expect(team.athletes).toEqual([expect.objectContaining({ id: '1', name: 'One', position: '', positionAbbrev: 'QB', experience: '3rd Season' })]);
    expect(await sports.loadTeamDetails('12', 'cricket')).toBeNull();
    expect(await sports.loadTeamDetails('404', 'nfl')).toBeNull();
  });

  it('puts a live game of the schedule in the past list at its reverse place', async () => {
    const game = (id, date, state) => ({ id, name: id, date, status: { type: { state } }, competitions: [{ competitors: [] }] });
    answer(`${NFL}/teams/12/schedule`, { events: [
      game('old', '2026-06-01T18:00Z', 'post'),
      game('live', '2026-06-15T11:00Z', 'in'),
      game('late', '2026-06-15T11:30Z', 'pre'),
      game('next', '2026-06-22T18:00Z', 'pre'),
    ] });
    const schedule = await sports.loadTeamSchedule('12', 'nfl');
    expect(schedule.upcoming.map((e) => e.id)).toEqual(['next']);
    expect(schedule.past.map((e) => e.id)).toEqual(['late', 'live', 'old']);
    expect(await sports.loadTeamSchedule('12', 'cricket')).toEqual({ upcoming: [], past: [] });
  });

  it('groups depth charts: Offense, Defense, Special Teams, then the others by name', async () => {
    const chart = (name) => ({ id: name, name, positions: { qb: { position: { displayName: 'Quarterback' }, athletes: [{ athlete: { id: 9, displayName: 'Q' } }, { displayName: 'Plain', rank: 5 }] } } });
    answer(`${NFL}/teams/12/depthcharts`, { depthchart: [chart('Nickel'), chart('Special Teams'), chart('Base 3-4 D'), { name: 'Empty', positions: {} }, chart('3WR 1TE')] });
    const groups = await sports.loadDepthCharts('12', 'nfl');
    expect(groups.map((g) => g.name)).toEqual(['Offense', 'Defense', 'Special Teams', 'Nickel']);
    expect(groups[0].positions[0]).toEqual({
      name: 'qb', displayName: 'Quarterback', abbreviation: 'QB',
      athletes: [
        { id: '9', name: 'Q', shortName: undefined, jersey: undefined, rank: 1, headshot: undefined, position: 'QB' },
        { id: 'pos-1', name: 'Plain', shortName: undefined, jersey: undefined, rank: 5, headshot: undefined, position: 'QB' },
      ],
    });
  });

  it('lists each injury once, with the fallback headshot; an unknown league reads the NFL', async () => {
    answer(`${NFL}/teams/12?enable=roster`, { team: { athletes: [
      { id: 5, displayName: 'Hurt', injuries: [{ status: 'Out', shortComment: 'Knee', details: { type: 'Knee', returnDate: '2026-07-01' } }, { status: 'Out' }] },
    ] } });
    expect(await sports.loadInjuries('12', 'cricket')).toEqual([{
      id: '5-inj', athleteId: '5', athleteName: 'Hurt', jersey: undefined, position: undefined,
      headshot: 'http://sports.test/cdn/i/headshots/football/players/full/5.png',
      status: 'Out', date: undefined, comment: 'Knee', shortComment: 'Knee', returnDate: '2026-07-01', location: undefined, type: 'Knee',
    }]);
  });

  it('asks last season\'s team leaders once when this season has none, and looks up athletes off the roster', async () => {
    answer(`${NFL}/teams/12?enable=roster`, { team: { athletes: [{ id: 1, displayName: 'Rostered', jersey: '4' }] } });
    answer(`${CORE_NFL}/seasons/2026/types/2/teams/12/leaders`, {});
    answer(`${CORE_NFL}/seasons/2025/types/2/teams/12/leaders`, { categories: [
      { name: 'passing', abbreviation: 'PYDS', leaders: [{ displayValue: '4,100', athlete: { id: 1 } }, { value: 900, athlete: { $ref: 'http://x/athletes/77?lang=en' } }] },
      { name: 'empty', leaders: [{ athlete: {} }] },
    ] });
    answer('/apis/common/v3/sports/football/nfl/athletes/77', { athlete: { displayName: 'Looked Up' } });
    const categories = await sports.loadTeamLeaders('12', 'nfl');
    expect(categories).toHaveLength(1);
    expect(categories[0].leaders.map((l) => [l.athleteId, l.name, l.valueDisplay, l.statName])).toEqual([
      ['1', 'Rostered', '4,100', 'PYDS'],
      ['77', 'Looked Up', '900', 'PYDS'],
    ]);
    expect(categories[0].leaders[1].headshot).toBe('http://sports.test/cdn/i/headshots/football/players/full/77.png');
    expect(served.fake.requests.filter((r) => r.target.includes('/leaders'))).toHaveLength(2);
  });
});

describe('athletes', () => {
  const ATHLETE = '/apis/common/v3/sports/basketball/nba/athletes/9';

  it('builds a profile from the athlete, its overview and its stats', async () => {
    answer(ATHLETE, { athlete: { id: 9, displayName: 'Nine', experience: { years: 4 }, team: { id: 3, displayName: 'Owls' }, injuries: [{ status: 'Day-To-Day' }] } });
    answer(`${ATHLETE}/overview`, {
      statistics: { labels: ['PTS'], splits: [{ displayName: 'Regular Season', stats: ['20.1'] }, { displayName: 'No stats' }] },
      news: [{ id: 1, headline: 'Big night', links: { web: { href: 'http://news/1' } } }],
    });
    answer(`${ATHLETE}/stats`, { categories: [{ name: 'averages', labels: ['PTS'], statistics: [{ season: { year: 2025 }, teamSlug: 'valley-owls', stats: ['19.0'] }] }, { name: 'none' }] });
    const profile = await sports.loadAthleteProfile('9', 'nba');
    expect(profile.bio).toMatchObject({ id: '9', teamId: '3', teamName: 'Owls', experience: '4 yrs', injuryStatus: 'Day-To-Day', headshot: 'http://sports.test/cdn/i/headshots/basketball/players/full/9.png' });
    expect(profile.overviewSplits).toEqual([{ category: 'Regular Season', labels: ['PTS'], rows: [{ title: 'Regular Season', stats: ['20.1'] }] }]);
    expect(profile.seasonHistory).toEqual([{ category: 'averages', labels: ['YEAR', 'TEAM', 'POS', 'PTS'], rows: [{ title: '2025', stats: ['2025', 'VALLEY OWLS', '-', '19.0'] }] }]);
    expect(profile.news).toEqual([expect.objectContaining({ id: '1', headline: 'Big night', link: 'http://news/1' })]);
    expect(await sports.loadAthleteProfile('10', 'nba')).toBeNull();
  });

  it('takes game log stats from the season types before the event\'s own', async () => {
    answer(`${ATHLETE}/gamelog`, {
      labels: ['PTS'],
      seasonTypes: [{ categories: [{ events: [{ eventId: 'e1', stats: ['30'] }] }] }],
      events: { e1: { gameDate: 'd1', opponent: { displayName: 'Rays' }, stats: ['1'] }, e2: { atVs: 'vs', stats: ['12'] }, e3: null },
    });
    const log = await sports.loadAthleteGameLog('9', 'nba');
    expect(log.rows.map((r) => [r.id, r.opponentName, r.atVs, r.stats])).toEqual([
      ['e1', 'Rays', '@', ['30']],
      ['e2', 'Opponent', 'vs', ['12']],
    ]);
    answer(`${ATHLETE}/gamelog`, { labels: [] });
    vi.setSystemTime(NOW + 60_000);
    expect(await sports.loadAthleteGameLog('9', 'nba')).toBeNull();
  });
});

describe('news, rankings and leaders', () => {
  it.each([
    ['loadLeagueNews', 'soccer-eng.1', '/apis/site/v2/sports/soccer/eng.1/news?limit=5', { articles: [{ id: 1, headline: 'H', published: '2026-06-01T10:00Z', images: [{ url: 'i.png' }] }] },
      [{ id: '1', title: 'H', description: undefined, link: '', image: 'i.png', source: undefined, published: new Date('2026-06-01T10:00Z'), type: undefined, leagueId: 'soccer-eng.1' }]],
    ['loadGolfRankings', 'pga', '/apis/site/v2/sports/golf/pga/rankings', { rankings: [{ ranks: [{ current: 1, athlete: { id: 4, displayName: 'Lea' }, averagePoints: 9.5 }] }] },
      [{ rank: 1, athlete: { id: '4', name: 'Lea', flag: undefined }, totalPoints: 0, numEvents: 0, avgPoints: 9.5 }]],
    ['loadTennisRankings', 'wta', '/apis/site/v2/sports/tennis/wta/rankings', { rankings: [{ ranks: [{ current: 2, previous: 3, athlete: {} }] }] },
      [{ rank: 2, athlete: { id: '', name: 'Unknown', flag: undefined }, points: 0, previousRank: 3 }]],
    ['loadLeagueLeaders', 'nhl', '/apis/site/v3/sports/hockey/nhl/leaders', { leaders: { categories: [{ name: 'goals', leaders: [{ value: 40, displayValue: '40', athlete: { id: 8 }, team: { id: 1, logos: [{ href: 't.png' }] } }] }] } },
      [{ name: 'goals', displayName: undefined, shortDisplayName: undefined, leaders: [{
        rank: 1, athlete: { id: '8', name: 'Unknown', headshot: undefined, position: undefined },
        team: { id: '1', name: 'Unknown', shortName: '', logo: 't.png' }, stat: 'goals', value: '40', displayValue: '40' }] }]],
  ])('%s of %s reads its answer', async (name, key, target, value, expected) => {
    answer(target, value);
    expect(await sports[name](key, ...(name === 'loadLeagueNews' ? [5] : []))).toEqual(expected);
    expect(await sports[name]('cricket')).toEqual([]);
  });

  it('turns a failed request into the empty result of every loader', async () => {
    served.fake.status.nfl = 500;
    const results = await Promise.all([
      sports.loadStandings('nfl'), sports.loadTeamNews('1', 'nfl'), sports.loadDepthCharts('1', 'nfl'),
      sports.loadInjuries('1', 'nfl'), sports.loadTeamLeaders('1', 'nfl'), sports.loadLeagueNews('nfl'),
      sports.loadLeagueLeaders('nfl'), sports.loadTeamSchedule('1', 'nfl'),
      sports.loadTeamDetails('1', 'nfl'), sports.loadAthleteProfile('1', 'nfl'), sports.loadAthleteGameLog('1', 'nfl'),
    ]);
    expect(results).toEqual([[], [], [], [], [], [], [], { upcoming: [], past: [] }, null, null, null]);
  });
});
