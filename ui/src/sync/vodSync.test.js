import { describe, expect, it, vi } from 'vitest';
import { addedIso, normalizeMovieRow, normalizeSeriesRow } from './vodRows.js';
import { openSyncFixture, rowsOf, writeMovies, writeSeries, writeVodCategories } from './testing.js';

const XTREAM = { id: 'x1', name: 'Films', type: 'xtream', url: 'http://iptv.test', username: 'ann', password: 'pw-secret', enabled: true };
const STALKER = { id: 'st', name: 'Portal', type: 'stalker', url: 'http://portal.test/c/', mac: '00:1A:79:00:00:01', enabled: true };
const NOW = Date.UTC(2024, 4, 1, 18);

const movie = (id, extra = {}) => ({ stream_id: `x1_${id}`, source_id: 'x1', name: `Movie ${id}`, category_ids: '["x1_vod_1"]', ...extra });
const series = (id, extra = {}) => ({ series_id: `x1_${id}`, source_id: 'x1', name: `Series ${id}`, category_ids: '["x1_series_1"]', ...extra });
const vodCategory = (id, type, extra = {}) => ({ category_id: id, source_id: 'x1', name: id, type, ...extra });
const ids = (file, sql) => rowsOf(file, sql).map((row) => Object.values(row)[0]);

// The page's Xtream client over fixed lists.
const xtreamClient = ({ movies = [], movieCategories = [], shows = [], showCategories = [], fail = false } = {}) => () => ({
  getVodCategories: async () => { if (fail) throw new Error('HTTP 502'); return movieCategories; },
  getVodStreams: async () => movies,
  getSeriesCategories: async () => { if (fail) throw new Error('HTTP 502'); return showCategories; },
  getSeries: async () => shows,
});

// The native command on the test file: writes what it is given, answers the ids.
const nativeVod = (file, kind, rows, categoryRows) => () => {
  (kind === 'movies' ? writeMovies : writeSeries)(file, rows);
  writeVodCategories(file, categoryRows);
  const write = { inserted: rows.length, updated: 0, deleted: 0, duration_ms: 1 };
  return {
    categories: { inserted: categoryRows.length, updated: 0, deleted: 0, duration_ms: 1 },
    content: write,
    parsed_content_ids: rows.map((row) => row.stream_id ?? row.series_id),
    parsed_category_ids: categoryRows.map((row) => row.category_id),
  };
};

describe('movie and series rows', () => {
  it.each([
    ['Unix seconds as digits', '1700000000', null, '2023-11-14T22:13:20.000Z'],
    ['Unix seconds as a number', 1700000000, null, '2023-11-14T22:13:20.000Z'],
    ['a date text', '2024-02-03T04:05:06Z', null, '2024-02-03T04:05:06.000Z'],
    ['an invalid date keeps the stored one', 'soon', '2020-01-01T00:00:00.000Z', '2020-01-01T00:00:00.000Z'],
    ['an invalid date without a stored one is now', 'soon', null, new Date(NOW).toISOString()],
    ['no value is now', undefined, '2020-01-01T00:00:00.000Z', new Date(NOW).toISOString()],
  ])('added: %s', (_name, value, stored, expected) => {
    expect(addedIso(value, stored, NOW)).toBe(expected);
  });

  it('keeps matched metadata over the provider and brings fields into the writers\' types', () => {
    const row = normalizeMovieRow({
      stream_id: 'x1_9', title: 'Only a title', tmdb_id: '77', genre: ['Drama', 'War'], backdrop_path: ['http://img.test/a.jpg'],
      category_ids: ['x1_vod_1'], release_date: '2019-06-01', year: 'n/a', popularity: '3.5', cast: 12,
    }, { tmdb_id: 42, imdb_id: 'tt1', popularity: 9.1, match_attempted: '2024-04-01T00:00:00.000Z', backdrop_path: null }, NOW);
    expect(row).toMatchObject({
      name: 'Only a title', tmdb_id: 42, imdb_id: 'tt1', popularity: 9.1, match_attempted: '2024-04-01T00:00:00.000Z',
      backdrop_path: 'http://img.test/a.jpg', genre: 'Drama, War', category_ids: '["x1_vod_1"]', year: 2019,
      container_extension: 'mp4', cast: '12',
    });
    const fresh = normalizeMovieRow({ stream_id: 'x1_8', name: 'New', tmdb_id: '77', year: '2001' }, null, NOW);
    expect(fresh).toMatchObject({ tmdb_id: 77, year: 2001, popularity: null });
  });

  it('gives a series its release date, title and the stored cover', () => {
    const row = normalizeSeriesRow({ series_id: 'x1_1', name: 'Show', first_air_date: '2015-03-04' }, { cover: 'http://img.test/c.jpg' }, NOW);
    expect(row).toMatchObject({ title: 'Show', release_date: '2015-03-04', year: 2015, cover: 'http://img.test/c.jpg' });
  });
});

describe('syncVodForSource, native route', () => {
  it('deletes exactly what the provider no longer lists, per kind and source, and counts the writes', async () => {
    const fx = await openSyncFixture({
      sources: [XTREAM], now: NOW,
      commands: (file) => ({
        sync_xtream_vod_movies: nativeVod(file, 'movies', [movie('a'), movie('b')], [vodCategory('x1_vod_1', 'movie')]),
        sync_xtream_vod_series: nativeVod(file, 'series', [series('s')], [vodCategory('x1_series_1', 'series')]),
      }),
    });
    writeMovies(fx.file, [movie('a'), movie('b'), movie('c'), { ...movie('z'), stream_id: 'x2_z', source_id: 'x2' }]);
    writeSeries(fx.file, [series('s'), series('gone')]);
    fx.file.execute("INSERT INTO vodEpisodes (id, series_id, title) VALUES ('e1', 'x1_gone', 'Pilot'), ('e2', 'x1_s', 'One')");
    writeVodCategories(fx.file, [vodCategory('x1_vod_1', 'movie'), vodCategory('x1_vod_old', 'movie'), vodCategory('x1_series_1', 'series')]);
    const result = await fx.services.syncVodForSource(XTREAM);
    expect(result).toEqual({ success: true, movieCount: 2, seriesCount: 1, movieCategoryCount: 1, seriesCategoryCount: 1 });
    expect(ids(fx.file, 'SELECT stream_id FROM vodMovies ORDER BY stream_id')).toEqual(['x1_a', 'x1_b', 'x2_z']);
    expect(ids(fx.file, 'SELECT series_id FROM vodSeries ORDER BY series_id')).toEqual(['x1_s']);
    expect(ids(fx.file, 'SELECT id FROM vodEpisodes ORDER BY id')).toEqual(['e2']);
    expect(ids(fx.file, 'SELECT category_id FROM vodCategories ORDER BY category_id')).toEqual(['x1_series_1', 'x1_vod_1']);
    expect(rowsOf(fx.file, "SELECT vod_movie_count, vod_series_count, vod_last_synced FROM sourcesMeta WHERE source_id = 'x1'")[0])
      .toEqual({ vod_movie_count: 2, vod_series_count: 1, vod_last_synced: new Date(NOW).toISOString() });
    expect(fx.commandsCalled('sync_xtream_vod_movies')[0].args).toEqual({
      sourceId: 'x1', baseUrl: 'http://iptv.test', username: 'ann', password: 'pw-secret', userAgent: null,
    });
  });

  it('an empty list from the command deletes nothing of that kind', async () => {
    const fx = await openSyncFixture({
      sources: [XTREAM], now: NOW, clients: { xtream: xtreamClient() },
      commands: (file) => ({
        sync_xtream_vod_movies: () => ({ categories: {}, content: {}, parsed_content_ids: [], parsed_category_ids: [] }),
        sync_xtream_vod_series: nativeVod(file, 'series', [], []),
      }),
    });
    writeMovies(fx.file, [movie('a'), movie('b')]);
    writeVodCategories(fx.file, [vodCategory('x1_vod_1', 'movie')]);
    expect(await fx.services.syncVodForSource(XTREAM)).toMatchObject({ success: true });
    expect(ids(fx.file, 'SELECT stream_id FROM vodMovies ORDER BY stream_id')).toEqual(['x1_a', 'x1_b']);
    expect(ids(fx.file, 'SELECT category_id FROM vodCategories')).toEqual(['x1_vod_1']);
  });
});

describe('syncVodForSource, page route', () => {
  const pageFixture = (client, extra = {}) => openSyncFixture({
    sources: [XTREAM], now: NOW, desktop: false, clients: { xtream: client }, ...extra,
  });

  it('keeps matched metadata and the user\'s category choices, and drops what the provider no longer lists', async () => {
    const fx = await pageFixture(xtreamClient({
      movies: [
        { stream_id: 'x1_a', name: 'A', tmdb_id: 99, added: '1700000000', category_ids: ['x1_vod_1'], rating_5based: 4 },
        { stream_id: 'x1_new', name: 'New', category_ids: ['x1_vod_2'] },
      ],
      movieCategories: [
        { category_id: 'x1_vod_1', category_name: 'Drama', display_order: 0 },
        { category_id: 'x1_vod_2', category_name: 'Comedy', display_order: 1 },
      ],
    }));
    writeMovies(fx.file, [
      movie('a', { tmdb_id: 42, backdrop_path: 'http://img.test/a.jpg', popularity: 7.5 }),
      movie('old'),
    ]);
    writeVodCategories(fx.file, [
      vodCategory('x1_vod_1', 'movie', { enabled: 0, display_order: 9 }),
      vodCategory('x1_vod_gone', 'movie'),
    ]);
    const result = await fx.services.syncVodForSource(XTREAM);
    expect(result).toMatchObject({ success: true, movieCount: 2, movieCategoryCount: 2, seriesCount: 0 });
    expect(rowsOf(fx.file, 'SELECT stream_id, tmdb_id, backdrop_path, popularity, added, rating FROM vodMovies ORDER BY stream_id')).toEqual([
      { stream_id: 'x1_a', tmdb_id: 42, backdrop_path: 'http://img.test/a.jpg', popularity: 7.5, added: '2023-11-14T22:13:20.000Z', rating: 4 },
      { stream_id: 'x1_new', tmdb_id: null, backdrop_path: null, popularity: null, added: new Date(NOW).toISOString(), rating: null },
    ]);
    expect(rowsOf(fx.file, "SELECT category_id, enabled, display_order FROM vodCategories WHERE type = 'movie' ORDER BY category_id")).toEqual([
      { category_id: 'x1_vod_1', enabled: 0, display_order: 9 },
      { category_id: 'x1_vod_2', enabled: 1, display_order: 1 },
    ]);
  });

  it('a provider answering no movies for a source with stored movies changes nothing', async () => {
    const fx = await pageFixture(xtreamClient({ movies: [], movieCategories: [{ category_id: 'x1_vod_9', category_name: 'Other' }] }));
    writeMovies(fx.file, [movie('a'), movie('b')]);
    writeVodCategories(fx.file, [vodCategory('x1_vod_1', 'movie')]);
    const result = await fx.services.syncVodForSource(XTREAM);
    expect(result).toMatchObject({ success: true, movieCount: 2, movieCategoryCount: 0 });
    expect(ids(fx.file, 'SELECT stream_id FROM vodMovies ORDER BY stream_id')).toEqual(['x1_a', 'x1_b']);
    expect(ids(fx.file, "SELECT category_id FROM vodCategories WHERE type = 'movie'")).toEqual(['x1_vod_1']);
  });

  it('a series the provider dropped goes with its episodes', async () => {
    const fx = await pageFixture(xtreamClient({ shows: [{ series_id: 'x1_s', name: 'Kept' }], showCategories: [] }));
    writeSeries(fx.file, [series('s'), series('gone')]);
    fx.file.execute("INSERT INTO vodEpisodes (id, series_id, title) VALUES ('e1', 'x1_gone', 'Pilot'), ('e2', 'x1_s', 'One')");
    await fx.services.syncVodForSource(XTREAM);
    expect(ids(fx.file, 'SELECT series_id FROM vodSeries')).toEqual(['x1_s']);
    expect(ids(fx.file, 'SELECT id FROM vodEpisodes')).toEqual(['e2']);
  });

  it('a Stalker source keeps its lazily loaded movies and their categories', async () => {
    const getVodCategories = vi.fn(async () => [{ category_id: 'st_vod_2', category_name: 'New' }]);
    const stalker = () => ({ ensureToken: async () => {}, getVodCategories, getSeriesCategories: async () => [{ category_id: 'st_series_1', category_name: 'Shows' }] });
    const fx = await openSyncFixture({ sources: [STALKER], now: NOW, clients: { stalker } });
    writeMovies(fx.file, [{ stream_id: 'st_vod_1', source_id: 'st', name: 'Loaded', category_ids: '["st_vod_1"]' }]);
    writeVodCategories(fx.file, [{ category_id: 'st_vod_1', source_id: 'st', name: 'Old', type: 'movie' }]);
    const result = await fx.services.syncVodForSource(STALKER);
    expect(result).toMatchObject({ success: true, movieCount: 1, movieCategoryCount: 0, seriesCategoryCount: 1 });
    expect(getVodCategories).toHaveBeenCalledTimes(1);
    expect(ids(fx.file, 'SELECT stream_id FROM vodMovies')).toEqual(['st_vod_1']);
    expect(ids(fx.file, 'SELECT category_id FROM vodCategories ORDER BY category_id')).toEqual(['st_series_1', 'st_vod_1']);
    expect(fx.commandsCalled('sync_xtream_vod_movies')).toEqual([]);
  });

  it('tries the backups in order and swaps only the URL fields of the stored record', async () => {
    const source = { ...XTREAM, url: 'http://down.test', backup_urls: ['http://also-down.test', ' http://up.test ', 'http://spare.test'] };
    const xtream = (config) => xtreamClient({ fail: config.baseUrl !== 'http://up.test', movies: [{ stream_id: 'x1_a', name: 'A' }] })();
    const fx = await pageFixture(xtream, { sources: [source], settings: { globalLiveTvUserAgent: 'Global/1' } });
    const result = await fx.services.syncVodForSource(source);
    expect(result).toMatchObject({ success: true, movieCount: 1 });
    expect(fx.storage.saved).toHaveLength(1);
    expect(fx.storage.saved[0]).toEqual({
      ...source, url: 'http://up.test', backup_urls: ['http://down.test', 'http://also-down.test', 'http://spare.test'],
    });
  });

  it('a source for live TV only syncs nothing', async () => {
    const fx = await pageFixture(xtreamClient({ movies: [{ stream_id: 'x1_a', name: 'A' }] }));
    expect(await fx.services.syncVodForSource({ ...XTREAM, live_tv_only: true }))
      .toEqual({ success: true, movieCount: 0, seriesCount: 0, movieCategoryCount: 0, seriesCategoryCount: 0 });
    expect(ids(fx.file, 'SELECT stream_id FROM vodMovies')).toEqual([]);
  });
});
