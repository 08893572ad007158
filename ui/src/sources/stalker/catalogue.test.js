// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setShellFetchImplementation } from '../../platform/shellFetch.js';
import { StalkerClient } from './client.js';
import { portalClient, runToEnd, servePortal } from './testing.js';

let portal;
const serve = (options) => { portal = servePortal(options); };

// The pages asked of one category, in order (only requests that reached the script).
const pagesAsked = (category) =>
  portal.requests
    .filter((r) => r.path.endsWith('load.php') && r.query.action === 'get_ordered_list' && r.query.category === category)
    .map((r) => r.query.p);

beforeEach(() => {
  vi.useFakeTimers();
  StalkerClient.clearTokenCache();
  serve();
});

afterEach(() => {
  setShellFetchImplementation(null);
  vi.useRealTimers();
});

describe('paged listing', () => {
  it('asks exactly the pages the totals announce', async () => {
    const progress = [];
    const rows = await runToEnd(portalClient().getVodStreams('src1_vod_10', (...report) => progress.push(report)));
    expect(rows).toHaveLength(30);
    expect(pagesAsked('10')).toEqual(['0', '1', '2']);
    expect(progress.at(-1)).toEqual([100, 3, 3]);
    expect(rows[0]).toEqual({
      stream_id: 'src1_vod_101',
      name: 'Big Buck Bunny',
      title: 'Big Buck Bunny',
      stream_icon: 'http://portal.example/screenshots/101.jpg',
      rating: '7.1',
      plot: 'Plot 1',
      genre: '',
      cast: 'A. Actor',
      director: 'D. Rector',
      year: '2001',
      release_date: '2001-01-01',
      category_ids: ['src1_vod_10'],
      added: '2024-01-01 10:00:00',
      container_extension: 'mp4',
      direct_url: 'stalker_vod:101:/media/file_101.mpg',
      source_id: 'src1',
      epg_channel_id: '',
    });
    expect(rows[1].direct_url).toBe('stalker_vod:102:');
  });

  it('detects a portal that numbers pages from 1 on the second page', async () => {
    serve({ pageOffset: 1 });
    const c = portalClient();
    const rows = await runToEnd(c.getVodStreams('src1_vod_10'));
    expect(rows.map((r) => r.stream_id)).toEqual(Array.from({ length: 30 }, (_, i) => `src1_vod_${101 + i}`));
    expect(pagesAsked('10')).toEqual(['0', '1', '2', '3']);
    expect(c.pageOffset).toBe(1);
    // A learnt numbering is used straight away by the next listing of this client.
    await runToEnd(c.getVodStreams('src1_vod_11'));
    expect(pagesAsked('11').slice(0, 2)).toEqual(['1', '2']);
  });

  it('starts from page 1 when page 0 is empty', async () => {
    serve({ pageOffset: 1, failures: [{ action: 'get_ordered_list', p: '0', body: { js: { total_items: 30, max_page_items: 14, data: [] } } }] });
    const c = portalClient();
    expect(await runToEnd(c.getVodStreams('src1_vod_10'))).toHaveLength(30);
    expect(c.pageOffset).toBe(1);
    expect(pagesAsked('10')).toEqual(['0', '1', '2', '3']);
  });

  it('retries lost pages after the batches, two at a time', async () => {
    serve({
      failures: [
        { action: 'get_ordered_list', category: '11', p: '3', status: 500, times: 3 },
        { action: 'get_ordered_list', category: '11', p: '5', status: 500, times: 3 },
      ],
    });
    const rows = await runToEnd(portalClient().getVodStreams('src1_vod_11'));
    expect(rows.map((r) => r.stream_id)).toEqual(Array.from({ length: 100 }, (_, i) => `src1_vod_${301 + i}`));
    const asked = pagesAsked('11');
    // Batches go on past the lost pages; the two lost ones come back at the end.
    expect(asked.slice(-2)).toEqual(['3', '5']);
    expect(asked.filter((p) => p === '7')).toHaveLength(1);
  });

  it('fails naming the page that stays lost', async () => {
    serve({
      failures: [
        { action: 'get_ordered_list', category: '11', p: '3', status: 500, times: 3 },
        { action: 'get_ordered_list', category: '11', p: '5', status: 500, times: 100 },
      ],
    });
    await expect(runToEnd(portalClient().getVodStreams('src1_vod_11'))).rejects.toThrow(
      'Failed to load vod category: page 5 could not be retrieved after retries',
    );
  });

  it.each([
    ['a first page that cannot be had', { p: '0', status: 500, times: 100 }, 'Failed to load vod category: page 0 could not be retrieved'],
    ['a malformed page', { p: '1', body: { js: 'denied' }, times: 100 }, 'Failed to load vod category: page 1 could not be retrieved after retries'],
  ])('fails on %s', async (_, rule, message) => {
    serve({ failures: [{ action: 'get_ordered_list', category: '10', ...rule }] });
    await expect(runToEnd(portalClient().getVodStreams('src1_vod_10'))).rejects.toThrow(message);
  });

  it('ends a listing on a portal that repeats its last page', async () => {
    serve({ pageSize: 10 });
    portal.data.movies = portal.data.movies.filter((m) => m.category_id === '10').slice(0, 20);
    const fullPage = (p) => ({ action: 'get_ordered_list', p: String(p), body: { js: { max_page_items: 10, data: portal.data.movies.slice(10, 20) } }, times: 100 });
    // No totals: only the pages themselves can end the listing.
    portal.fail({ action: 'get_ordered_list', p: '0', body: { js: { max_page_items: 10, data: portal.data.movies.slice(0, 10) } } });
    for (const p of [2, 3, 4, 5]) portal.fail(fullPage(p));
    expect(await runToEnd(portalClient().getVodStreams('src1_vod_10'))).toHaveLength(20);
    expect(pagesAsked('10')).toEqual(['0', '1', '2', '3', '4', '5']);
  });
});

describe('categories and series', () => {
  it('keeps series and shows out of the movie categories', async () => {
    expect(await runToEnd(portalClient().getVodCategories())).toEqual([
      { category_id: 'src1_vod_10', category_name: 'Action Movies', parent_id: 0, source_id: 'src1', display_order: 0 },
      { category_id: 'src1_vod_11', category_name: 'Comedy', parent_id: 0, source_id: 'src1', display_order: 1 },
    ]);
  });

  it('reads series categories, from the movie categories when the portal has no series endpoint', async () => {
    expect(await runToEnd(portalClient().getSeriesCategories())).toEqual([
      { category_id: 'src1_series_20', category_name: 'Drama Series', parent_id: 0, source_id: 'src1', epg_channel_id: '', is_category: true, category_type: 'series', display_order: 0 },
    ]);
    serve({ seriesCategories: [] });
    expect((await runToEnd(portalClient().getSeriesCategories())).map((c) => c.category_name)).toEqual(['Comedy', 'TV Shows']);
  });

  it('lists series, falling back to the movie listing', async () => {
    const [voyage] = await runToEnd(portalClient().getSeriesStreams('src1_series_20'));
    expect(voyage).toMatchObject({
      stream_id: 'src1_series_7001',
      series_id: 'src1_series_7001',
      cover: 'http://images.example/voyage.jpg',
      releaseDate: '2019-01-01',
      category_ids: ['src1_series_20'],
      direct_url: 'stalker_series:7001:/media/7001.mpg',
    });

    serve({ series: [] });
    const all = await runToEnd(portalClient().getSeriesStreams());
    expect(all.map((s) => s.stream_id)).toEqual(['src1_series_501']);
    expect(all[0].category_ids).toEqual([]);
    // One category falling back to the movie listing keeps everything it gets.
    expect(await runToEnd(portalClient().getSeriesStreams('src1_series_11'))).toHaveLength(100);
  });

  it('fails a series listing only when every fallback failed', async () => {
    serve({ failures: [{ action: 'get_ordered_list', status: 500, times: 1000 }] });
    await expect(runToEnd(portalClient().getSeriesStreams('src1_series_20'))).rejects.toThrow(/^Failed to load vod category: page 0/);
  });

  it('reads seasons with their episodes', async () => {
    const seasons = await runToEnd(portalClient().getSeasons('src1_series_7001'));
    expect(seasons.map((s) => [s.season_number, s.episodes.length])).toEqual([[1, 3], [2, 2]]);
    expect(seasons[0].episodes[0]).toMatchObject({ id: 'src1_episode_7001:1:1', title: 'Departure 1', episode_num: 1, season_num: 1 });
    expect(JSON.parse(seasons[0].episodes[0].direct_url.slice('stalker_episode:'.length))).toEqual({
      movieId: '7001',
      seasonId: '7001:1',
      episodeId: '7001:1:1',
      cmd: '/media/file_7001_1_1.mpg',
    });
    expect(seasons[1].episodes[0]).toMatchObject({ title: 'Episode 1' });
    expect(seasons[1].episodes[0].direct_url).toContain('"cmd":"/media/file_7001:2:1.mpg"');

    const [numbered] = await runToEnd(portalClient().getSeasons('stalker_series:7002:/media/7002.mpg'));
    expect(numbered.episodes.map((e) => [e.id, e.title, e.episode_num])).toEqual([
      ['src1_episode_55_1', 'Episode 1', 1],
      ['src1_episode_55_2', 'Episode 2', 2],
      ['src1_episode_55_3', 'Episode 3', 3],
    ]);
    expect(numbered.episodes[0].info).toEqual({ season_name: 'Season 1' });
    expect(await runToEnd(portalClient().getSeasons('src1_series_404'))).toEqual([]);
  });

  it('reads the episodes of one season', async () => {
    const episodes = await runToEnd(portalClient().getEpisodes('src1_series_7001', '7001:2'));
    expect(episodes.map((e) => [e.id, e.title, e.episode_num])).toEqual([
      ['src1_episode_7001:2:1', 'Episode 1', 1],
      ['src1_episode_7001:2:2', 'Episode 2', 2],
    ]);
  });
});
