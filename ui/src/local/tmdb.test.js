import { describe, expect, it } from 'vitest';
import { HEAT_MOVIES, READ_TOKEN, V3_KEY, tmdbOverFake } from './testing/tmdb.js';
import { MATCH_CACHE_KEY, isTmdbMismatch, scoreResult } from './tmdb.js';
import { memoryKv } from './testing/store.js';

const searches = (fake) => fake.requests.filter((r) => r.path.startsWith('/3/search/'));

describe('TMDB matching for local files', () => {
  it.each([
    [HEAT_MOVIES[1], 0, 120],
    [HEAT_MOVIES[0], 0, 100],
    [HEAT_MOVIES[2], 0, 60],
    [{ title: 'Heat', release_date: '1996-01-01' }, 2, 104.998],
    [{ title: 'Other', original_title: 'Heat', release_date: '' }, 0, 100],
    [{ name: 'Heat of Night', first_air_date: '1994-01-01' }, 0, 45],
  ])('scores %j at position %i as %d for heat 1995', (result, position, score) => {
    expect(scoreResult(result, 'heat', 1995, position)).toBeCloseTo(score, 6);
  });

  it.each([
    [{ title: 'Heat', year: 1995 }, { tmdbId: 1, matchedTitle: 'Heat', matchedYear: 1996 }, false],
    [{ title: 'Heat', year: 1995 }, { tmdbId: 1, matchedTitle: 'Heat', matchedYear: 1997 }, true],
    [{ title: 'Heat', year: 1995 }, { matchedTitle: 'Heat', matchedYear: 1995 }, true],
    [{ title: 'The Circle', year: null }, { tmdbId: 1, matchedTitle: 'Le Cercle rouge', originalTitle: 'The Red Circle' }, false],
    [{ title: 'Blue Planet', year: null }, { tmdbId: 1, matchedTitle: 'Heat' }, true],
    [{ title: 'A B C', year: null }, { tmdbId: 1, matchedTitle: 'Heat' }, false],
    [{ title: 'Amélie', year: 2001 }, { tmdbId: 1, matchedTitle: 'Amelie', matchedYear: 2001 }, false],
  ])('mismatch of %j against %j is %s', (parse, match, expected) => {
    expect(isTmdbMismatch(parse, match)).toBe(expected);
  });

  it('picks the best candidate and fills ids, images, rating and runtime from the details', async () => {
    const { tmdb, fake } = tmdbOverFake();
    const match = await tmdb.searchTmdbCached(V3_KEY, 'heat', 1995, 'movie', { title: 'heat', year: 1995 });
    expect(match).toEqual({
      tmdbId: 949, imdbId: 'tt0113277', poster: 'http://img.test/t/p/w342/heat.jpg', backdrop: 'http://img.test/t/p/w1280/heat-b.jpg',
      matchedTitle: 'Heat', originalTitle: 'Heat', matchedYear: 1995, overview: 'A crew and a cop.', rating: 7.9, runtime: 170,
    });
    expect(fake.requests.map((r) => r.path)).toEqual(['/3/search/movie', '/3/movie/949']);
  });

  it('searches again without the year when the year finds nothing', async () => {
    const { tmdb, fake } = tmdbOverFake();
    const match = await tmdb.searchTmdbCached(V3_KEY, 'heat wave', 2004, 'movie', { title: 'heat wave', year: 2004 });
    expect(match.tmdbId).toBe(951);
    expect(searches(fake)).toHaveLength(2);
  });

  it('searches shows by first air year, takes the runtime of an episode and the IMDb id of the external ids', async () => {
    const shows = [{ id: 2001, name: 'Tide', original_name: 'Marea', first_air_date: '2015-01-01', episode_run_time: [42],
      external_ids: { imdb_id: 'tt2001' }, poster_path: '/tide.jpg' }];
    const { tmdb, fake } = tmdbOverFake({ shows });
    const match = await tmdb.searchTmdbCached(V3_KEY, 'marea', 2015, 'show', { title: 'marea', year: 2015 });
    expect(match).toMatchObject({ tmdbId: 2001, matchedTitle: 'Tide', originalTitle: 'Marea', runtime: 42, imdbId: 'tt2001' });
    expect(fake.requests.map((r) => r.path)).toEqual(['/3/search/tv', '/3/tv/2001']);
    expect(await tmdb.detailsTmdbCached(V3_KEY, 2001, 'show')).toMatchObject({ matchedTitle: 'Tide', poster: 'http://img.test/t/p/w342/tide.jpg' });
  });

  it('identify searches go out at once, outside the pacer, and list the first twenty', async () => {
    const many = Array.from({ length: 25 }, (_, i) => ({ id: 3000 + i, title: `Heat ${i}`, release_date: '2000-01-01' }));
    const { tmdb, clock } = tmdbOverFake({ movies: many });
    for (let i = 0; i < 45; i += 1) await tmdb.identifySearch(V3_KEY, 'heat', 'movie');
    expect(clock.sleeps).toEqual([]);
    const found = await tmdb.identifySearch(V3_KEY, 'heat', 'movie');
    expect(found).toHaveLength(20);
    expect(found[0]).toMatchObject({ id: 3000, title: 'Heat 0', year: 2000, thumb: null });
  });

  it('sends a dotted key longer than forty characters as bearer and others as api_key', async () => {
    expect(READ_TOKEN.length).toBe(41);
    const { tmdb, fake } = tmdbOverFake();
    await tmdb.searchTmdbCached(READ_TOKEN, 'heat', 1995, 'movie');
    await tmdb.searchTmdbCached(V3_KEY, 'heat', 1986, 'movie');
    expect(searches(fake).map((r) => [r.authorization, r.apiKey])).toEqual([[`Bearer ${READ_TOKEN}`, undefined], [null, V3_KEY]]);
  });

  it('waits for the pacer once forty requests went out at the same moment', async () => {
    const { tmdb, clock } = tmdbOverFake();
    for (let i = 0; i < 40; i += 1) await tmdb.tmdbFetch(`http://tmdb.test/3/movie/949?api_key=${V3_KEY}`);
    expect(clock.sleeps).toEqual([]);
    await tmdb.tmdbFetch(`http://tmdb.test/3/movie/949?api_key=${V3_KEY}`);
    expect(clock.sleeps).toEqual([25]);
  });

  it('honours Retry-After on a busy answer and answers the last one when the retries are used up', async () => {
    const url = `http://tmdb.test/3/movie/949?api_key=${V3_KEY}`;
    const { tmdb, clock, fake } = tmdbOverFake();
    fake.failNext('/3/movie/949', 429, { retryAfter: 2, times: 1 });
    expect((await tmdb.tmdbFetch(url)).status).toBe(200);
    expect(clock.sleeps).toEqual([2000]);

    clock.sleeps.length = 0;
    fake.failNext('/3/movie/949', 429, { retryAfter: 2, times: 4 });
    expect((await tmdb.tmdbFetch(url)).status).toBe(429);
    expect(clock.sleeps).toEqual([2000, 2000, 2000]);

    clock.sleeps.length = 0;
    fake.failNext('/3/movie/949', 503, { times: 2 });
    expect((await tmdb.tmdbFetch(url)).status).toBe(200);
    expect(clock.sleeps).toEqual([500, 1000]);

    clock.sleeps.length = 0;
    fake.failNext('/3/movie/949', 404, { times: 1 });
    expect((await tmdb.tmdbFetch(url)).status).toBe(404);
    expect(clock.sleeps).toEqual([]);
  });

  it('a cancelled request stops waiting and raises the cancellation', async () => {
    const { tmdb, fake } = tmdbOverFake();
    fake.failNext('/3/movie/949', 500, { times: 4 });
    const control = new AbortController();
    control.abort();
    await expect(tmdb.tmdbFetch('http://tmdb.test/3/movie/949', { signal: control.signal })).rejects.toMatchObject({ name: 'AbortError' });
  });

  it('keeps matches in the key-value store, written at most once a second without expired entries', async () => {
    const stale = { 'movie|old|2000|en-US': { value: { tmdbId: 1 }, ts: 0 } };
    const kv = memoryKv({ [MATCH_CACHE_KEY]: JSON.stringify(stale) });
    const { tmdb, fake, timers, clock } = tmdbOverFake({ kv });
    await tmdb.searchTmdbCached(V3_KEY, 'heat', 1995, 'movie');
    await tmdb.searchTmdbCached(V3_KEY, 'Heat ', 1995, 'movie');
    expect(searches(fake)).toHaveLength(1);
    timers.advance(0);
    expect(kv.writes).toEqual([MATCH_CACHE_KEY]);
    const written = JSON.parse(kv.values.get(MATCH_CACHE_KEY));
    expect(Object.keys(written)).toEqual(['movie|heat|1995|en-US']);
    expect(written['movie|heat|1995|en-US']).toMatchObject({ ts: clock.time, value: { tmdbId: 949 } });

    await tmdb.searchTmdbCached(V3_KEY, 'heat', 1986, 'movie');
    timers.advance(500);
    expect(kv.writes).toHaveLength(1);
    timers.advance(500);
    expect(kv.writes).toHaveLength(2);

    // A doubtful result is not kept.
    await tmdb.searchTmdbCached(V3_KEY, 'heat', 1970, 'movie', { title: 'heat', year: 1970 });
    timers.advance(1000);
    expect(Object.keys(JSON.parse(kv.values.get(MATCH_CACHE_KEY)))).not.toContain('movie|heat|1970|en-US');
  });

  it('reads the older key form for en-US and forgets searches in every language', async () => {
    const kv = memoryKv({ [MATCH_CACHE_KEY]: JSON.stringify({ 'movie|heat|1995': { value: { tmdbId: 5 }, ts: 2_999_999_000 } }) });
    const { tmdb, fake } = tmdbOverFake({ kv });
    expect((await tmdb.searchTmdbCached(V3_KEY, 'heat', 1995, 'movie')).tmdbId).toBe(5);
    await tmdb.forgetSearch('movie', 'heat', 1995);
    expect((await tmdb.searchTmdbCached(V3_KEY, 'heat', 1995, 'movie')).tmdbId).toBe(949);
    expect(searches(fake)).toHaveLength(1);
  });

  it('looks up cast and season episodes through the cache', async () => {
    const storage = new Map();
    const local = { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => storage.set(k, v) };
    const { fake } = tmdbOverFake();
    const { createLocalTmdb } = await import('./tmdb.js');
    const { fetchFrom } = await import('../test/fakeShellFetch.js');
    const { fetch } = fetchFrom(fake);
    const tmdb = createLocalTmdb({ fetch, apiBase: () => 'http://tmdb.test', imageBase: () => 'http://img.test', storage: local });
    const cast = await tmdb.fetchTmdbCast(READ_TOKEN, 'tv', 1399);
    expect(cast[0]).toEqual({ id: 100, name: 'Actor 1', character: 'Role 1', profile: 'http://img.test/t/p/w185/person-100.jpg' });
    const season = await tmdb.fetchTmdbSeason(READ_TOKEN, 1399, 1);
    expect(season.map((e) => e.episode_number)).toEqual([1, 2]);
    const before = fake.requests.length;
    await tmdb.fetchTmdbSeason(READ_TOKEN, 1399, 1);
    expect(fake.requests.length).toBe(before);
    expect(storage.has('kemra.local.cache.season.1399_s1_en-US')).toBe(true);
    expect(await tmdb.fetchTmdbSeason(READ_TOKEN, 1399, 9)).toEqual([]);
  });
});
