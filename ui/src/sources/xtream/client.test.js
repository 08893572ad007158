// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createXtreamServer } from '../../../../tests/fakes/xtream_server.mjs';
import { fetchFrom } from '../../test/fakeShellFetch.js';
import { setShellFetchImplementation } from '../../platform/shellFetch.js';
import { XtreamClient, ensureArray } from './client.js';

const USER = 'kemra@example.com';
const PASS = 'pa#ss word';

let server;
let calls;

function client(overrides = {}) {
  return new XtreamClient({ baseUrl: 'http://xtream.example:8080//', username: USER, password: PASS, userAgent: '', ...overrides }, 'src1');
}

beforeEach(() => {
  server = createXtreamServer();
  const fake = fetchFrom(server);
  calls = fake.calls;
  setShellFetchImplementation(fake.fetch);
  XtreamClient.clearCaches();
});

afterEach(() => {
  setShellFetchImplementation(null);
  vi.useRealTimers();
});

describe('URLs', () => {
  it('percent-encodes the credentials in API, stream and timeshift URLs', () => {
    const c = client();
    expect(c.buildApiUrl()).toBe('http://xtream.example:8080/player_api.php?username=kemra%40example.com&password=pa%23ss%20word');
    expect(c.buildApiUrl('get_live_streams')).toMatch(/&action=get_live_streams$/);
    expect(c.buildStreamUrl('live', 7)).toBe('http://xtream.example:8080/live/kemra%40example.com/pa%23ss%20word/7.ts');
    expect(c.buildStreamUrl('movie', 8)).toMatch(/\/movie\/.*\/8\.mp4$/);
    expect(c.buildStreamUrl('series', 9, 'mkv')).toMatch(/\/series\/.*\/9\.mkv$/);
    expect(XtreamClient.buildTimeshiftUrl(101, 'http://x.example/', USER, PASS, 90, Date.UTC(2024, 0, 5, 19, 7))).toBe(
      'http://x.example/timeshift/kemra%40example.com/pa%23ss%20word/90/2024-01-05:19-07/101.ts',
    );
  });
});

describe('ensureArray', () => {
  it.each([
    [null, []],
    [false, []],
    ['', []],
    [{}, []],
    [[1, 2], [1, 2]],
    [{ a: 1 }, [{ a: 1 }]],
    [5, [5]],
  ])('%j gives %j', (value, list) => {
    expect(ensureArray(value)).toEqual(list);
  });

  it.each([
    [{ user_info: { auth: 0 } }, 'Xtream Codes authentication failed'],
    [{ error: 'Account expired' }, 'Account expired'],
    [{ message: 'Blocked' }, 'Blocked'],
  ])('fails on the error object %j', (value, message) => {
    expect(() => ensureArray(value)).toThrow(message);
  });
});

describe('account', () => {
  it('succeeds only when user_info.auth is the number 1', async () => {
    const good = await client().testConnection();
    expect(good.success).toBe(true);
    expect(good.info.user_info.max_connections).toBe('2');

    XtreamClient.clearCaches();
    server.fail({ action: undefined, path: '/player_api.php', body: { user_info: { auth: '1' } } });
    expect(await client().testConnection()).toEqual({ success: false, error: 'Authentication failed' });
    expect(await client({ password: 'wrong' }).testConnection()).toEqual({ success: false, error: 'Authentication failed' });
  });

  it('reports account details, and nothing on failure', async () => {
    const previous = process.env.TZ;
    process.env.TZ = 'UTC';
    try {
      expect(await client().getUserInfo()).toEqual({
        expiry_date: 'January 5, 2026 at 3:04 PM',
        active_cons: '0',
        max_connections: '2',
      });
    } finally {
      process.env.TZ = previous;
    }
    expect(await client({ password: 'wrong' }).getUserInfo()).toEqual({});
  });

  it('sends the default user agent, a time-out and a body limit with every request', async () => {
    await client().getLiveCategories();
    expect(calls[0].options.headers).toEqual({ 'User-Agent': 'VLC/3.0.18 LibVLC/3.0.18' });
    expect(calls[0].options.timeout).toBeGreaterThan(0);
    expect(calls[0].options.maxBodyBytes).toBe(512 * 1024 * 1024);
    await client({ userAgent: 'Custom/1' }).getVodCategories();
    expect(calls[1].options.headers['User-Agent']).toBe('Custom/1');
  });
});

describe('lists', () => {
  it('maps live categories and streams', async () => {
    const c = client();
    expect((await c.getLiveCategories())[1]).toEqual({ category_id: 'src1_2', category_name: 'Sports', source_id: 'src1', display_order: 1 });
    const streams = await c.getLiveStreams();
    expect(streams).toHaveLength(6);
    expect(streams[0]).toEqual({
      stream_id: 'src1_101',
      name: 'News 24',
      stream_icon: 'http://logo.example/101.png',
      epg_channel_id: 'news24.example',
      category_ids: ['src1_1'],
      direct_url: 'http://xtream.example:8080/live/kemra%40example.com/pa%23ss%20word/101.ts',
      source_id: 'src1',
      tv_archive: true,
      channel_num: 1,
      provider_order: 0,
    });
    // A numeric category id is used as it comes; only the number 1 is archive; a channel number sent as text is
    // still a number (the library's writer refuses text there).
    expect(streams[1]).toMatchObject({ stream_icon: '', epg_channel_id: '' });
    expect(streams[2]).toMatchObject({ category_ids: ['src1_2'], tv_archive: false, channel_num: 3, stream_icon: '' });
    expect(streams[5]).toMatchObject({ category_ids: [], provider_order: 5 });
  });

  it('filters by category with the provider id', async () => {
    const c = client();
    expect((await c.getLiveStreams('src1_2')).map((s) => s.name)).toEqual(['Sport One', 'Sport Two']);
    expect((await c.getVodStreams('src1_vod_11')).map((s) => s.name)).toEqual(['Cosmos']);
    expect((await c.getSeries('src1_series_20')).length).toBe(2);
    expect(calls.map((call) => new URL(call.url).searchParams.get('category_id'))).toEqual(['2', '11', '20']);
  });

  it('maps movies and series', async () => {
    const c = client();
    const [movie] = await c.getVodStreams();
    expect(movie).toMatchObject({
      stream_id: 'src1_201',
      category_ids: ['src1_vod_10'],
      direct_url: 'http://xtream.example:8080/movie/kemra%40example.com/pa%23ss%20word/201.mkv',
      release_date: '2008-04-10',
      added: '1700000100',
    });
    expect((await c.getVodCategories())[0].category_id).toBe('src1_vod_10');
    const [show] = await c.getSeries();
    expect(show).toMatchObject({ series_id: 'src1_301', category_ids: ['src1_series_20'], release_date: '2019-05-01', last_modified: '1700000200' });
    expect((await c.getSeriesCategories())[0].category_id).toBe('src1_series_20');
  });

  it('fails every list call of a refused account, and answers [] for an empty object', async () => {
    const refused = client({ password: 'wrong' });
    for (const call of ['getLiveCategories', 'getLiveStreams', 'getVodStreams', 'getSeries']) {
      await expect(refused[call]()).rejects.toThrow('Xtream Codes authentication failed');
    }
    server.fail({ action: 'get_live_streams', body: {} });
    expect(await client().getLiveStreams()).toEqual([]);
  });

  it.each([
    ['an HTML page', { body: 'html' }, 'Shell HTTP fetch failed: the answer is not valid JSON'],
    ['an empty body', { body: 'empty' }, 'Shell HTTP fetch failed: the answer is not valid JSON'],
    ['a status error', { status: 404 }, 'Shell HTTP fetch failed: Xtream API error: 404 Not Found'],
    ['a list of non-records', { body: ['oops'] }, 'Xtream API returned a malformed stream list'],
  ])('fails on %s instead of answering an empty list', async (_, rule, message) => {
    server.fail({ action: 'get_live_streams', ...rule });
    await expect(client().getLiveStreams()).rejects.toThrow(message);
  });

  it('keeps the credentials out of a transport failure', async () => {
    setShellFetchImplementation(async (url) => {
      throw new Error(`error sending request for url (${url})`);
    });
    const failure = client().getLiveStreams();
    await expect(failure).rejects.toThrow(/^Shell HTTP fetch failed: error sending request/);
    await expect(failure).rejects.not.toThrow(/kemra%40|pa%23ss/);
  });
});

describe('details', () => {
  it('shares one request between parallel callers and caches details for 60 s', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2024-05-01T10:00:00Z'));
    const c = client();
    const [a, b] = await Promise.all([c.getVodInfo('src1_vod_201'), client().getVodInfo('src1_201')]);
    expect(a).toEqual(b);
    expect(a.tmdb_id).toBe('10378');
    expect(calls).toHaveLength(1);
    expect(new URL(calls[0].url).searchParams.get('vod_id')).toBe('201');

    vi.setSystemTime(new Date('2024-05-01T10:00:30Z'));
    expect(await c.getVodFullInfo('201')).toMatchObject({ movie_data: { container_extension: 'mkv' } });
    expect(calls).toHaveLength(1);

    vi.setSystemTime(new Date('2024-05-01T10:01:01Z'));
    await c.getVodInfo('201');
    expect(calls).toHaveLength(2);
  });

  it('never caches lists', async () => {
    const c = client();
    await c.getLiveCategories();
    await c.getLiveCategories();
    expect(calls).toHaveLength(2);
  });

  it('maps series seasons in order, with episode addresses and a numeric TMDB id', async () => {
    const { seasons, info } = await client().getSeriesInfoWithMeta('src1_301');
    expect(info.tmdb_id).toBe(4242);
    expect(seasons.map((s) => [s.season_number, s.episodes.map((e) => e.id)])).toEqual([
      [1, ['src1_3011', 'src1_3012']],
      [2, ['src1_3021']],
    ]);
    expect(seasons[0].episodes[0]).toMatchObject({
      title: 'Departure',
      episode_num: 1,
      season_num: 1,
      direct_url: 'http://xtream.example:8080/series/kemra%40example.com/pa%23ss%20word/3011.mkv',
      plot: 'Leaving.',
      duration: 45,
      container_extension: 'mkv',
    });
    expect(seasons[0].episodes[1]).toMatchObject({ container_extension: 'avi', duration: undefined });
    expect(seasons[0].episodes[1].direct_url).toMatch(/\/3012\.avi$/);
  });

  it('answers null for a missing movie and fails on an error object', async () => {
    expect(await client().getVodInfo('999')).toBeNull();
    server.fail({ action: 'get_series_info', body: { error: 'Series not found' } });
    await expect(client().getSeriesInfo('src1_302')).rejects.toThrow('Series not found');
  });

  it('reads the short guide of one stream', async () => {
    const listings = await client().getShortEpg('src1_101', 2);
    expect(listings).toHaveLength(2);
    expect(new URL(calls[0].url).searchParams.get('stream_id')).toBe('101');
    server.fail({ action: 'get_short_epg', body: { nothing: true } });
    expect(await client().getShortEpg('src1_101')).toEqual([]);
  });
});
