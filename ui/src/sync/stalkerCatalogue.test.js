import { describe, expect, it, vi } from 'vitest';
import { isTmdbMatchStale, mapStalkerSeriesRow, mergeSearchCategoryIds } from './stalkerCatalogue.js';
import { openSyncFixture, rowsOf, writeMovies, writeSeries } from './testing.js';

const SOURCE = { id: 'st', name: 'Portal', type: 'stalker', url: 'http://portal.test/c/', mac: '00:1A:79:00:00:01', enabled: true };
const XTREAM = { id: 'x1', name: 'Films', type: 'xtream', url: 'http://iptv.test', username: 'ann', password: 'pw', enabled: true };
const NOW = Date.UTC(2024, 4, 1, 18);
const DAY = 86_400_000;

describe('catalogue helpers', () => {
  it.each([
    [['a', 'b'], '["b","c"]', ['a', 'b', 'c']],
    ['single', '', ['single']],
    [null, [1, '', 2, null], ['1', '2']],
    ['  ', undefined, []],
    ['["x"]', 'x', ['x']],
  ])('mergeSearchCategoryIds(%j, %j)', (a, b, expected) => {
    expect(JSON.parse(mergeSearchCategoryIds(a, b))).toEqual(expected);
  });

  it.each([
    [null, true],
    ['not a date', true],
    [new Date(NOW - 8 * DAY).toISOString(), true],
    [new Date(NOW - 6 * DAY).toISOString(), false],
  ])('isTmdbMatchStale(%s) is %s', (value, stale) => {
    expect(isTmdbMatchStale(value, NOW)).toBe(stale);
  });

  it('maps a portal series item to a series row', () => {
    const row = mapStalkerSeriesRow({
      stream_id: 'st_series_12', epg_channel_id: '', channel_num: 3, container_extension: 'mp4', name: 'Show',
      stream_icon: 'http://img.test/p.jpg', direct_url: 'stalker_series:12:/media/12.mpg', rating: '7',
    }, 'st_series_4');
    expect(row).toEqual({
      series_id: 'st_series_12', name: 'Show', stream_icon: 'http://img.test/p.jpg', direct_url: 'stalker_series:12:/media/12.mpg',
      _stalker_raw_id: '12', cover: 'http://img.test/p.jpg', plot: '', cast: '', director: '', genre: '', releaseDate: '',
      last_modified: '', rating: '7', youtube_trailer: '', episode_run_time: '', rating_5based: 0, category_ids: '["st_series_4"]',
    });
  });
});

describe('syncStalkerCategory', () => {
  it.each([[0, 4], [20, 12], [-3, 1], [2.6, 3]])('loads a category with page concurrency from the setting %s -> %s', async (setting, expected) => {
    const getCategoryItems = vi.fn(async (_category, _kind, onProgress) => {
      onProgress(50, 1, 2);
      return [{ stream_id: 'st_vod_1', name: 'Film', added: '1700000000', category_ids: ['st_vod_4'], direct_url: 'stalker_vod:1:/media/1.mpg' }];
    });
    const fx = await openSyncFixture({ sources: [SOURCE], now: NOW, settings: { stalkerVodPageConcurrency: setting }, clients: { stalker: () => ({ getCategoryItems }) } });
    const progress = vi.fn();
    expect(await fx.services.syncStalkerCategory('st', 'st_vod_4', 'movies', progress)).toBe(1);
    expect(getCategoryItems).toHaveBeenCalledWith('st_vod_4', 'vod', expect.any(Function), expected);
    expect(progress.mock.calls).toEqual([[50, 'Loading page 1 of 2...'], [100, 'Saving to database...']]);
    expect(rowsOf(fx.file, 'SELECT stream_id, added, category_ids, container_extension FROM vodMovies')).toEqual([
      { stream_id: 'st_vod_1', added: '2023-11-14T22:13:20.000Z', category_ids: '["st_vod_4"]', container_extension: 'mp4' },
    ]);
  });

  it('stores series rows and raises for a source that is not a Stalker portal', async () => {
    const getCategoryItems = async () => [{ stream_id: 'st_series_5', name: 'Show', direct_url: 'stalker_series:5:/media/5.mpg', epg_channel_id: '' }];
    const fx = await openSyncFixture({ sources: [SOURCE, XTREAM], clients: { stalker: () => ({ getCategoryItems }) } });
    expect(await fx.services.syncStalkerCategory('st', 'st_series_2', 'series')).toBe(1);
    expect(rowsOf(fx.file, 'SELECT series_id, _stalker_raw_id, category_ids FROM vodSeries')).toEqual([
      { series_id: 'st_series_5', _stalker_raw_id: '5', category_ids: '["st_series_2"]' },
    ]);
    await expect(fx.services.syncStalkerCategory('x1', 'c', 'series')).rejects.toThrow('Invalid Stalker source');
  });
});

describe('syncSeriesEpisodes', () => {
  it('gives a Stalker series without seasons its one playable episode', async () => {
    const getSeasons = vi.fn(async () => []);
    const fx = await openSyncFixture({ sources: [SOURCE], clients: { stalker: () => ({ getSeasons }) } });
    writeSeries(fx.file, [{
      series_id: 'st_series_5', source_id: 'st', name: 'Film as series', title: 'Film as series',
      direct_url: 'stalker_series:5:/media/5.mpg:extra', _stalker_raw_id: '5',
    }]);
    expect(await fx.services.syncSeriesEpisodes(SOURCE, 'st_series_5')).toBe(1);
    expect(getSeasons).toHaveBeenCalledWith('5');
    expect(rowsOf(fx.file, 'SELECT id, series_id, title, season_num, episode_num, direct_url, info FROM vodEpisodes')).toEqual([{
      id: 'st_series_5_ep_1', series_id: 'st_series_5', title: 'Film as series', season_num: 1, episode_num: 1,
      direct_url: 'stalker_episode:5:1:1:/media/5.mpg:extra', info: '{"season_name":"Season 1"}',
    }]);
  });

  it('replaces an Xtream series\' episodes and refreshes an old TMDB match', async () => {
    const getSeriesInfoWithMeta = async () => ({
      seasons: [{ season_number: 1, episodes: [{ id: 'x1_e1', title: 'One', episode_num: 1, season_num: 1, direct_url: 'http://iptv.test/series/a/b/e1.mkv' }] }],
      info: { tmdb_id: 555 },
    });
    const fx = await openSyncFixture({ sources: [XTREAM], now: NOW, clients: { xtream: () => ({ getSeriesInfoWithMeta }) } });
    writeSeries(fx.file, [{ series_id: 'x1_s', source_id: 'x1', name: 'Show', tmdb_id: 1, match_attempted: new Date(NOW - 8 * DAY).toISOString() }]);
    fx.file.execute("INSERT INTO vodEpisodes (id, series_id, title) VALUES ('x1_old', 'x1_s', 'Old'), ('x1_other', 'x1_t', 'Other')");
    expect(await fx.services.syncSeriesEpisodes(XTREAM, 'x1_s')).toBe(1);
    expect(rowsOf(fx.file, 'SELECT id FROM vodEpisodes ORDER BY id').map((row) => row.id)).toEqual(['x1_e1', 'x1_other']);
    expect(rowsOf(fx.file, "SELECT tmdb_id, match_attempted FROM vodSeries WHERE series_id = 'x1_s'")[0])
      .toEqual({ tmdb_id: 555, match_attempted: new Date(NOW).toISOString() });
  });
});

describe('storeStalkerServerSearchHits', () => {
  it('merges the hits with the stored rows: category ids joined, stored details kept', async () => {
    const fx = await openSyncFixture({ sources: [SOURCE], now: NOW });
    writeMovies(fx.file, [{ stream_id: 'st_vod_1', source_id: 'st', name: 'Film', category_ids: '["st_vod_4"]', tmdb_id: 9, added: '2020-01-01T00:00:00.000Z' }]);
    writeSeries(fx.file, [{ series_id: 'st_series_5', source_id: 'st', name: 'Show', category_ids: '["st_series_2"]', _stalker_category: 'Drama', year: '2011' }]);
    await fx.services.storeStalkerServerSearchHits([
      { stream_id: 'st_vod_1', name: 'Film', category_ids: ['st_vod_7'] },
      { stream_id: 'st_vod_2', name: 'Other' },
    ], 'movies', 'st_vod_7');
    await fx.services.storeStalkerServerSearchHits([
      { stream_id: 'st_series_5', name: 'Show', direct_url: 'stalker_series:5:/media/5.mpg', category_ids: ['st_series_3'] },
    ], 'series', 'st_series_3');
    expect(rowsOf(fx.file, 'SELECT stream_id, category_ids, tmdb_id, added FROM vodMovies ORDER BY stream_id')).toEqual([
      { stream_id: 'st_vod_1', category_ids: '["st_vod_4","st_vod_7"]', tmdb_id: 9, added: '2020-01-01T00:00:00.000Z' },
      { stream_id: 'st_vod_2', category_ids: '["st_vod_7"]', tmdb_id: null, added: new Date(NOW).toISOString() },
    ]);
    expect(rowsOf(fx.file, 'SELECT category_ids, _stalker_category, year, _stalker_raw_id FROM vodSeries')).toEqual([
      { category_ids: '["st_series_2","st_series_3"]', _stalker_category: 'Drama', year: '2011', _stalker_raw_id: '5' },
    ]);
  });
});
