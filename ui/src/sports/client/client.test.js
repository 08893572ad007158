import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSportsServer, fixture } from '../../../../tests/fakes/sports_server.mjs';
import { SPORTS_CDN, SPORTS_ORIGIN } from './testing.js';

const ALT = `${SPORTS_ORIGIN}/alt`;
const NFL_BOARD = '/apis/site/v2/sports/football/nfl/scoreboard';

let served;
let client;

// The page-wide fetcher with empty caches, over the fake (kept across calls
// of one test).
async function freshClient(fake = served?.fake ?? createSportsServer()) {
  vi.resetModules();
  const { installSportsFake } = await import('./testing.js');
  served = installSportsFake(fake);
  return import('./index.js');
}

beforeEach(async () => {
  served = null;
  localStorage.clear();
  client = await freshClient();
});

afterEach(() => {
  served.restore();
  vi.useRealTimers();
});

describe('fetchSportsJson', () => {
  it('asks and caches an address of the second host under the first', async () => {
    const { fetchSportsJson } = client;
    const data = await fetchSportsJson(`${ALT}${NFL_BOARD}`);
    expect(data.events).toHaveLength(3);
    expect(served.calls.map((call) => call.url)).toEqual([`${SPORTS_ORIGIN}${NFL_BOARD}`]);
    expect(await fetchSportsJson(`${SPORTS_ORIGIN}${NFL_BOARD}`)).toBe(data);
    expect(served.calls).toHaveLength(1);
  });

  it.each([403, 0])('after a %s from the first host takes the second host\'s answer and caches it under the first', async (status) => {
    served.fake.primaryStatus = status;
    const data = await client.fetchSportsJson(`${SPORTS_ORIGIN}${NFL_BOARD}`);
    expect(data.events[0].id).toBe('401001');
    expect(served.fake.requests).toEqual([{ host: 'primary', target: NFL_BOARD }, { host: 'alternate', target: NFL_BOARD }]);
    served.fake.primaryStatus = null;
    expect(await client.fetchSportsJson(`${ALT}${NFL_BOARD}`)).toBe(data);
    expect(served.fake.requests).toHaveLength(2);
  });

  it('sends the browser-like headers', async () => {
    await client.fetchSportsJson(`${SPORTS_ORIGIN}${NFL_BOARD}`);
    expect(served.calls[0].options).toMatchObject({
      method: 'GET',
      headers: { Accept: 'application/json, text/plain, */*', 'User-Agent': expect.stringContaining('Chrome/122.0.0.0') },
    });
  });

  it.each([
    ['a refused answer', (fake) => { fake.status.nfl = 500; }],
    ['a body that is no JSON', (fake) => fake.invalidJson.add('nfl')],
    ['refusals on both hosts', (fake) => { fake.primaryStatus = 403; fake.status.nfl = 403; }],
  ])('answers %s with null and asks again on the next call', async (_, breakIt) => {
    breakIt(served.fake);
    const url = `${SPORTS_ORIGIN}${NFL_BOARD}`;
    expect(await client.fetchSportsJson(url)).toBeNull();
    const asked = served.calls.length;
    served.fake.primaryStatus = null;
    served.fake.status = {};
    served.fake.invalidJson.clear();
    expect((await client.fetchSportsJson(url)).events).toHaveLength(3);
    expect(served.calls.length).toBe(asked + 1);
  });

  it('answers null when the shell cannot connect', async () => {
    const { createSportsFetcher } = client;
    const { fetchSportsJson } = createSportsFetcher({ fetch: () => Promise.reject(new Error('Connection refused')) });
    expect(await fetchSportsJson(`${SPORTS_ORIGIN}${NFL_BOARD}`)).toBeNull();
  });

  it('shares one request among callers of the same address', async () => {
    served.fake.slow.nfl = 1000;
    vi.useFakeTimers();
    const url = `${SPORTS_ORIGIN}${NFL_BOARD}`;
    const both = Promise.all([client.fetchSportsJson(url), client.fetchSportsJson(`${ALT}${NFL_BOARD}`)]);
    await vi.advanceTimersByTimeAsync(1000);
    const [first, second] = await both;
    expect(first).toBe(second);
    expect(served.calls).toHaveLength(1);
  });

  it('keeps an answer for its time to live, whatever a later caller asks', async () => {
    vi.useFakeTimers();
    const url = `${SPORTS_ORIGIN}${NFL_BOARD}`;
    await client.fetchSportsJson(url, { ttlMs: 60_000 });
    await vi.advanceTimersByTimeAsync(59_000);
    await client.fetchSportsJson(url, { ttlMs: 1 });
    expect(served.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1_000);
    await client.fetchSportsJson(url);
    expect(served.calls).toHaveLength(2);
  });

  it('ends a request that never answers after 20 s as null and frees its address', async () => {
    vi.useFakeTimers();
    served.fake.silent.add('nfl');
    const url = `${SPORTS_ORIGIN}${NFL_BOARD}`;
    let settled;
    client.fetchSportsJson(url).then((value) => { settled = { value }; });
    await vi.advanceTimersByTimeAsync(19_999);
    expect(settled).toBeUndefined();
    expect(client.fetchSportsJson(url)).toBeInstanceOf(Promise);
    expect(served.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toEqual({ value: null });
    expect(served.calls[0].options.signal.aborted).toBe(true);
    served.fake.silent.clear();
    expect((await client.fetchSportsJson(url)).events).toHaveLength(3);
    expect(served.calls).toHaveLength(2);
  });

  it('drops expired answers when it stores one and holds at most the cap', async () => {
    vi.useFakeTimers();
    const fetch = async (url) => ({ ok: true, status: 200, text: async () => JSON.stringify({ url }) });
    const fetcher = client.createSportsFetcher({ fetch, maxEntries: 3 });
    const get = (n, ttlMs) => fetcher.fetchSportsJson(`${SPORTS_ORIGIN}/apis/${n}`, { ttlMs });
    await get(1, 1_000);
    await get(2, 1_000);
    await get(3, 60_000);
    vi.advanceTimersByTime(1_000);
    await get(4, 60_000);
    expect(fetcher.cacheSize()).toBe(2);
    for (const n of [5, 6]) await get(n, 60_000);
    expect(fetcher.cacheSize()).toBe(3);
    // Over the cap the oldest answer goes first.
    const asked = [];
    const counting = client.createSportsFetcher({ fetch: async (url) => { asked.push(url); return fetch(url); }, maxEntries: 2 });
    for (const n of [1, 2, 3, 1]) await counting.fetchSportsJson(`${SPORTS_ORIGIN}/apis/${n}`);
    expect(asked.map((url) => url.slice(-1))).toEqual(['1', '2', '3', '1']);
  });

  it('holds the page-wide cache under its cap over many addresses', async () => {
    const { fetchSportsJson, sportsResponseCacheSize, MAX_CACHED_RESPONSES } = client;
    for (let day = 0; day < MAX_CACHED_RESPONSES + 20; day += 1) {
      await fetchSportsJson(`${SPORTS_ORIGIN}${NFL_BOARD}?dates=${day}`);
    }
    expect(sportsResponseCacheSize()).toBe(MAX_CACHED_RESPONSES);
  });
});

describe('addresses', () => {
  it.each([
    ['5', 'afl', `${SPORTS_CDN}/i/teamlogos/afl/500/nmfc.png`],
    ['19', 'afl', undefined],
    ['359', 'soccer-eng.1', `${SPORTS_CDN}/i/teamlogos/soccer/500/359.png`],
    ['52', 'mens-college-basketball', `${SPORTS_CDN}/i/teamlogos/ncaa/500/52.png`],
    ['25901', 'rugby-league-3', `${SPORTS_CDN}/i/teamlogos/rugby/teams/500/25901.png`],
    ['12', 'nascar', `${SPORTS_CDN}/i/teamlogos/racing/500/12.png`],
    ['TBD', 'nfl', undefined],
    ['session2', 'f1', undefined],
    ['', 'nba', undefined],
    ['1', 'cricket', undefined],
  ])('the fallback logo of team %j of %s is %j', (id, key, url) => {
    expect(client.teamLogoUrl(id, key)).toBe(url);
  });

  it('builds the headshot and the service addresses from the league row', () => {
    const { athleteHeadshotUrl, teamUrl, standingsUrl, athleteUrl, leagueLeadersUrl, leagueInformationUrl, teamSeasonLeadersUrl, leagueNewsUrl } = client;
    expect(athleteHeadshotUrl('football', '3139477')).toBe(`${SPORTS_CDN}/i/headshots/football/players/full/3139477.png`);
    expect(teamUrl('indycar', '4', { roster: true })).toBe(`${SPORTS_ORIGIN}/apis/site/v2/sports/racing/irl/teams/4?enable=roster`);
    expect(standingsUrl('soccer-eng.1')).toBe(`${SPORTS_ORIGIN}/apis/v2/sports/soccer/eng.1/standings`);
    expect(athleteUrl('nba', '9', 'gamelog')).toBe(`${SPORTS_ORIGIN}/apis/common/v3/sports/basketball/nba/athletes/9/gamelog`);
    expect(leagueLeadersUrl('nhl')).toBe(`${SPORTS_ORIGIN}/apis/site/v3/sports/hockey/nhl/leaders`);
    expect(leagueNewsUrl('mlb')).toBe(`${SPORTS_ORIGIN}/apis/site/v2/sports/baseball/mlb/news?limit=20`);
    expect(leagueInformationUrl('rugby-180659')).toBe(`${SPORTS_ORIGIN}/core/v2/sports/rugby/leagues/180659`);
    expect(teamSeasonLeadersUrl('nfl', 2026, '12')).toBe(`${SPORTS_ORIGIN}/core/v2/sports/football/leagues/nfl/seasons/2026/types/2/teams/12/leaders`);
    expect(teamUrl('cricket', '1')).toBeNull();
  });

  describe('in a zone ahead of UTC', () => {
    const zone = process.env.TZ;
    beforeEach(() => { process.env.TZ = 'Pacific/Auckland'; });
    afterEach(() => { process.env.TZ = zone; });

    it('dates a day by its local calendar date and a range by UTC dates', () => {
      // 00:30 on 11 March in Auckland is still 10 March in UTC.
      const justAfterMidnight = new Date(Date.UTC(2026, 2, 10, 11, 30));
      expect(new Date(justAfterMidnight).getDate()).toBe(11);
      const board = `${SPORTS_ORIGIN}${NFL_BOARD}`;
      expect(client.scoreboardUrl('nfl', { day: justAfterMidnight })).toBe(`${board}?dates=20260311`);
      expect(client.scoreboardUrl('nfl', { from: justAfterMidnight, to: new Date(Date.UTC(2026, 2, 12, 12)) }))
        .toBe(`${board}?dates=20260310-20260312`);
      expect(client.scoreboardUrl('nfl')).toBe(board);
    });
  });
});

describe('league logos', () => {
  it('fetches the missing ones in batches of six, prefers a dark logo and stores the merged map', async () => {
    vi.useFakeTimers({ now: Date.UTC(2026, 0, 5) });
    localStorage.setItem('sports_league_logos_cache_v3', JSON.stringify({ data: { nfl: 'http://kept/nfl.png' }, timestamp: 1 }));
    const logos = await client.loadLeagueLogos([]);
    expect(Object.keys(logos)).toHaveLength(40);
    expect(logos.nfl).toBe('http://kept/nfl.png');
    expect(logos.nba).toBe(`${SPORTS_ORIGIN}/leagues/nba-dark.png`);
    expect(served.calls).toHaveLength(39);
    expect(served.calls[0].url).toBe(`${SPORTS_ORIGIN}/core/v2/sports/football/leagues/college-football`);
    expect(JSON.parse(localStorage.getItem('sports_league_logos_cache_v3'))).toEqual({ data: logos, timestamp: Date.UTC(2026, 0, 5) });
  });

  it('makes no request and writes nothing when every key is cached', async () => {
    const stored = JSON.stringify({ data: { nfl: 'a', nba: 'b' }, timestamp: 7 });
    localStorage.setItem('sports_league_logos_cache_v3', stored);
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    expect(await client.loadLeagueLogos(['nba', 'nfl'])).toEqual({ nfl: 'a', nba: 'b' });
    expect(served.calls).toHaveLength(0);
    expect(setItem).not.toHaveBeenCalled();
    setItem.mockRestore();
  });

  it('gives a league without logos no entry', async () => {
    served.fake.status.nhl = 404;
    expect(await client.loadLeagueLogos(['nhl', 'mlb'])).toEqual({ mlb: `${SPORTS_ORIGIN}/leagues/mlb-dark.png` });
  });

  it('clears only the sports image caches', () => {
    for (const key of ['sports_teams_cache_v2_nfl', 'sports_league_logos_cache_v3', 'sports_logo_x', 'sports-favorites', 'other']) {
      localStorage.setItem(key, '{}');
    }
    client.clearSportsImageCaches();
    expect(Object.keys(localStorage)).toEqual(expect.arrayContaining(['sports-favorites', 'other']));
    expect(localStorage.length).toBe(2);
  });
});

describe('league teams', () => {
  const stored = (key) => JSON.parse(localStorage.getItem(`sports_teams_cache_v2_${key}`));

  it('maps the teams, skips entries without a team and keeps the list a week', async () => {
    vi.useFakeTimers({ now: Date.UTC(2026, 0, 5) });
    const teams = await client.loadLeagueTeams('nba');
    expect(teams.map((team) => team.name)).toEqual(['Harbor Gulls', 'Ridge Bears', 'Valley Owls', 'Coast Rays']);
    expect(teams[0]).toMatchObject({ id: '1', shortName: 'Gulls', abbreviation: 'HAR', leagueId: 'nba', logo: 'http://127.0.0.1:9/logos/1.png' });
    expect(stored('nba')).toEqual({ data: teams, timestamp: Date.UTC(2026, 0, 5) });
    vi.advanceTimersByTime(7 * 86_400_000 - 1);
    client = await freshClient();
    await client.loadLeagueTeams('nba');
    expect(served.fake.requests).toHaveLength(1);
    vi.advanceTimersByTime(1);
    client = await freshClient();
    await client.loadLeagueTeams('nba');
    expect(served.fake.requests).toHaveLength(2);
    expect(localStorage.getItem('sports_teams_cache_v2_nba')).not.toBeNull();
  });

  it.each([
    ['19 teams', () => fixture('teams-afl.json').sports[0].leagues[0].teams.slice(0, 19).map((entry) => entry.team)],
    ['team id 19', () => [{ id: '19', displayName: 'All Stars' }]],
  ])('throws away a stored AFL list with %s and fetches it without team 19', async (_, teams) => {
    localStorage.setItem('sports_teams_cache_v2_afl', JSON.stringify({ data: teams(), timestamp: Date.now() }));
    const fetched = await client.loadLeagueTeams('afl');
    expect(served.calls).toHaveLength(1);
    expect(fetched).toHaveLength(18);
    expect(fetched.some((team) => team.id === '19')).toBe(false);
    expect(stored('afl').data).toHaveLength(18);
  });

  it('fills in a missing league key of a stored team and reads a stored list without a time as stale', async () => {
    localStorage.setItem('sports_teams_cache_v2_nhl', JSON.stringify({ data: [{ id: '1', name: 'Kept' }], timestamp: Date.now() }));
    expect(await client.loadLeagueTeams('nhl')).toEqual([{ id: '1', name: 'Kept', leagueId: 'nhl' }]);
    localStorage.setItem('sports_teams_cache_v2_mlb', JSON.stringify({ data: [{ id: '1', name: 'Kept' }] }));
    expect(await client.loadLeagueTeams('mlb')).toHaveLength(4);
    expect(served.calls).toHaveLength(1);
  });

  it('gives an empty list for an unknown league or a failed request, and stores nothing', async () => {
    expect(await client.loadLeagueTeams('cricket')).toEqual([]);
    served.fake.status.nfl = 500;
    expect(await client.loadLeagueTeams('nfl')).toEqual([]);
    expect(localStorage.getItem('sports_teams_cache_v2_nfl')).toBeNull();
  });
});

describe('league lists', () => {
  it('follow the league table', () => {
    const { allLeagues, leagueCategories, leaguesOfCategory, leaguesForSportName, categoryName } = client;
    expect(allLeagues()).toHaveLength(40);
    expect(allLeagues()[39]).toEqual({ id: 'afl', name: 'AFL', sport: 'australian-football' });
    expect(leagueCategories().map((category) => category.id)).toEqual([
      'football', 'basketball', 'baseball', 'hockey', 'soccer', 'mma', 'golf', 'tennis', 'racing', 'rugby',
      'rugby-league', 'australian-football',
    ]);
    expect(leagueCategories()[5]).toEqual({ id: 'mma', name: 'MMA & Combat', leagues: ['ufc'] });
    expect(leaguesOfCategory('racing').map((league) => league.id)).toEqual(['f1', 'nascar', 'indycar']);
    expect(categoryName('cricket')).toBe('cricket');
  });

  it.each([
    ['American Football', ['nfl', 'college-football']],
    ['BASKETBALL', ['nba', 'mens-college-basketball', 'wnba']],
    ['Rugby Union', ['rugby-180659', 'rugby-164205', 'rugby-267979', 'rugby-242041', 'rugby-270559']],
    ['Aussie Rules', ['afl']],
    ['curling', []],
  ])('the sport name %j gives %j', (name, keys) => {
    expect(client.leaguesForSportName(name).map((league) => league.id)).toEqual(keys);
  });

  it('names the 17 soccer leagues, the World Cups last', () => {
    const soccer = client.leaguesForSportName('soccer').map((league) => league.id);
    expect(soccer).toHaveLength(17);
    expect(soccer.slice(-2)).toEqual(['soccer-fifa.world', 'soccer-fifa.wwc']);
    expect(new Set(soccer)).toEqual(new Set(client.leaguesOfCategory('soccer').map((league) => league.id)));
  });
});
