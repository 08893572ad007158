// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStalkerPortal } from '../../../../tests/fakes/stalker_portal.mjs';
import { fetchFrom } from '../../test/fakeShellFetch.js';
import { setShellFetchImplementation } from '../../platform/shellFetch.js';
import { StalkerClient } from './client.js';
import { runToEnd } from './testing.js';

const MAC = '00:1A:79:AB:CD:EF';
const HOST = 'http://portal.example';

let portal;
let calls;

function serve(options = {}) {
  portal = createStalkerPortal(options);
  const fake = fetchFrom(portal);
  calls = fake.calls;
  setShellFetchImplementation(fake.fetch);
  return portal;
}

function client(baseUrl = HOST, sourceId = 'src1') {
  return new StalkerClient({ baseUrl, mac: MAC, userAgent: 'ignored' }, sourceId);
}

const actions = () => portal.requests.map((r) => r.query.action);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2024-05-01T10:00:00Z'));
  StalkerClient.clearTokenCache();
  serve();
});

afterEach(() => {
  setShellFetchImplementation(null);
  vi.useRealTimers();
});

describe('requests', () => {
  it('presents a set-top box with the MAC cookie and the token', async () => {
    const c = client();
    await runToEnd(c.getLiveCategories());
    const [handshake, profile, genres] = portal.requests;
    expect(handshake.path).toBe('/stalker_portal/server/load.php');
    expect(handshake.query).toEqual({ type: 'stb', action: 'handshake', JsHttpRequest: '1-xml' });
    expect(handshake.headers).toMatchObject({
      'user-agent': expect.stringContaining('MAG200 stbapp'),
      'x-user-agent': 'Model: MAG250; Link: WiFi',
      referer: `${HOST}/stalker_portal/server/load.php/stalker_portal/c/index.html`,
      cookie: expect.stringMatching(/^mac=00%3A1A%3A79%3AAB%3ACD%3AEF; stb_lang=en; timezone=[\w/+-]+$/),
    });
    expect(handshake.headers.authorization).toBeUndefined();

    // The stalker_portal endpoint gets the profile keys, and no token cookie on the profile call.
    expect(profile.query).toMatchObject({
      action: 'get_profile',
      sn: c.serial,
      device_id: c.deviceId,
      device_id2: c.deviceId,
      signature: c.signature,
      hw_version_2: c.hwVersion2,
      stb_type: 'MAG250',
      timestamp: String(Math.floor(Date.now() / 1000)),
      prehash: '',
    });
    expect(JSON.parse(profile.query.metrics)).toEqual({ mac: MAC, sn: c.serial, type: 'STB', model: 'MAG250', uid: '', random: c.random });
    expect(profile.headers.authorization).toBe('Bearer TOKEN0001');
    expect(profile.headers.cookie).not.toContain('token=');

    expect(genres.query).toMatchObject({ type: 'itv', action: 'get_genres', include_censored: '1', censored: '1' });
    expect(genres.headers.cookie).toMatch(/; token=TOKEN0001$/);
  });

  it('sends the MAC unencoded and no profile keys to other endpoints', async () => {
    serve({ scripts: ['/portal.php'] });
    await runToEnd(client(`${HOST}/c/`).getLiveCategories());
    const profile = portal.calls('get_profile')[0];
    expect(profile.query).toEqual({ type: 'stb', action: 'get_profile', JsHttpRequest: '1-xml' });
    expect(profile.headers.cookie).toMatch(/^mac=00:1A:79:AB:CD:EF; .*; token=TOKEN0001$/);
  });

  it('bounds every request with a time-out', async () => {
    await runToEnd(client().getLiveCategories());
    for (const call of calls) {
      expect(call.options.signal).toBeInstanceOf(AbortSignal);
      expect(call.options.timeout).toBeGreaterThan(0);
    }
  });

  it('fails a request whose answer does not start in time', async () => {
    setShellFetchImplementation(
      (url, { signal }) =>
        new Promise((_, reject) => {
          signal.addEventListener('abort', () => reject(Object.assign(new Error('aborted'), { name: 'AbortError' })));
        }),
    );
    await expect(runToEnd(client().fetchWithTimeout(`${HOST}/x`, { timeout: 1500 }))).rejects.toThrow('Request timeout after 1500ms');
  });

  // The transport's own 60 s timer, under the fake clock.
  it.each([
    ['get_all_channels', (c) => c.getLiveStreams()],
    ['get_epg_info', (c) => c.getEpg().then(Object.keys)],
  ])('times only the head: a %s body that takes 70 s still arrives', async (action, call) => {
    serve({ failures: [{ action, bodyDelayMs: 70_000 }] });
    expect(await runToEnd(call(client()))).not.toHaveLength(0);
    expect(portal.calls(action)).toHaveLength(1);
  });

  it('still fails a head that never comes, after three attempts', async () => {
    serve({ scripts: ['/stalker_portal/server/load.php'], failures: [{ action: 'get_genres', delayMs: 3_600_000, times: 100 }] });
    await expect(runToEnd(client().getLiveCategories())).rejects.toThrow('Request timeout after 60000ms');
    expect(portal.calls('get_genres').filter((r) => r.path === '/stalker_portal/server/load.php')).toHaveLength(3);
  });

  it('moves to the next candidate on 404 and stays on the one that answered', async () => {
    serve({ scripts: ['/portal.php'] });
    const c = client('portal.example');
    await runToEnd(c.getLiveCategories());
    expect(portal.requests.slice(0, 2).map((r) => r.path)).toEqual(['/stalker_portal/server/load.php', '/portal.php']);
    expect(c.config.baseUrl).toBe(`${HOST}/portal.php`);
    const before = portal.requests.length;
    await runToEnd(c.getLiveCategories());
    expect(portal.requests.slice(before).map((r) => r.path)).toEqual(['/portal.php']);
  });

  it('fails with the last error, or names the action when every candidate gave nothing', async () => {
    serve({ scripts: [] });
    await expect(runToEnd(client().getLiveCategories())).rejects.toThrow('Stalker request failed for handshake');
    serve({ failures: [{ status: 500, times: 100 }] });
    await expect(runToEnd(client().testConnection())).resolves.toEqual({ success: false, error: 'Stalker API error: 500 Internal Server Error' });
  });

  it('keeps the MAC and the token out of error texts', async () => {
    const c = client();
    await runToEnd(c.getLiveCategories());
    setShellFetchImplementation(async (url, { headers }) => {
      throw new Error(`connection reset: ${url} ${headers.Cookie}`);
    });
    const failure = runToEnd(c.getLiveCategories());
    await expect(failure).rejects.toThrow(/^connection reset/);
    await expect(failure).rejects.not.toThrow(/00:1A:79|00%3A1A|TOKEN0001/);
  });
});

describe('token', () => {
  it('makes one handshake for two clients of one source', async () => {
    const [a, b] = await runToEnd(Promise.all([client().getLiveCategories(), client().getLiveCategories()]));
    expect(a).toEqual(b);
    expect(portal.calls('handshake')).toHaveLength(1);
    expect(portal.calls('get_profile')).toHaveLength(1);
    // Another source logs in on its own.
    await runToEnd(client(HOST, 'src2').getLiveCategories());
    expect(portal.calls('handshake')).toHaveLength(2);
  });

  it('fails every waiting client when the shared refresh fails', async () => {
    serve({ failures: [{ action: 'handshake', status: 500, times: 100 }] });
    const results = await runToEnd(Promise.allSettled([client().getLiveCategories(), client().getLiveCategories()]));
    expect(results.map((r) => r.status)).toEqual(['rejected', 'rejected']);
    expect(results[1].reason.message).toBe('Stalker API error: 500 Internal Server Error');
  });

  it.each([
    [3599, 1],
    [3601, 2],
  ])('a token %i s old is refreshed only past an hour', async (age, handshakes) => {
    await runToEnd(client().getLiveCategories());
    vi.setSystemTime(Date.now() + age * 1000);
    await runToEnd(client().getLiveCategories());
    expect(portal.calls('handshake')).toHaveLength(handshakes);
  });

  it('refreshes once on 401/403 and repeats the call once', async () => {
    portal.fail({ action: 'get_genres', status: 403 });
    const categories = await runToEnd(client().getLiveCategories());
    expect(categories).toHaveLength(3);
    expect(actions()).toEqual(['handshake', 'get_profile', 'get_genres', 'handshake', 'get_profile', 'get_genres']);

    // A lapsed session (401) is refreshed the same way.
    portal.revokeTokens();
    await runToEnd(client().getLiveCategories());
    expect(portal.calls('handshake')).toHaveLength(3);
  });

  it('counts a second refusal as failed attempts, 500 and 1,000 ms apart', async () => {
    serve({ scripts: ['/stalker_portal/server/load.php'] });
    await runToEnd(client().getLiveCategories());
    portal.fail({ action: 'get_genres', status: 403, times: 100 });
    const start = Date.now();
    await expect(runToEnd(client().getLiveCategories())).rejects.toThrow('Stalker API error: 403 Forbidden');
    expect(portal.calls('handshake')).toHaveLength(2);
    const genres = portal.calls('get_genres').filter((r) => r.path === '/stalker_portal/server/load.php').slice(1);
    expect(genres.map((r) => r.at - start)).toEqual([0, 0, 500, 1500]);
  });

  it('retries a non-JSON answer once with a fresh token', async () => {
    const c = client();
    await runToEnd(c.getLiveCategories());
    portal.fail({ action: 'get_genres', body: 'html' });
    expect(await runToEnd(c.getLiveCategories())).toHaveLength(3);
    expect(portal.calls('handshake')).toHaveLength(2);

    portal.fail({ action: 'get_genres', body: 'html', times: 100 });
    await expect(runToEnd(c.getLiveCategories())).rejects.toThrow('Stalker request failed for get_genres');
  });

  it('gives up a candidate that answers an empty body', async () => {
    serve({ failures: [{ action: 'handshake', body: 'empty' }] });
    await runToEnd(client().getLiveCategories());
    expect(portal.calls('handshake').map((r) => r.path)).toEqual(['/stalker_portal/server/load.php', '/portal.php']);
  });

  it('tests a connection without touching the shared token', async () => {
    expect(await runToEnd(client().testConnection())).toEqual({ success: true });
    await runToEnd(client().getLiveCategories());
    expect(portal.calls('handshake')).toHaveLength(2);
    serve({ failures: [{ action: 'get_profile', status: 403, times: 100 }] });
    expect(await runToEnd(client().testConnection())).toEqual({ success: false, error: 'Stalker portal refused the device profile' });
  });

  it('takes a token the profile call hands out', async () => {
    serve({ profileToken: true });
    const c = client();
    await runToEnd(c.getLiveCategories());
    expect(c.token).toBe('TOKEN0002');
    expect(portal.calls('get_genres')[0].headers.authorization).toBe('Bearer TOKEN0002');
  });
});

describe('live lists and guide', () => {
  it('maps genres to category rows', async () => {
    expect(await runToEnd(client().getLiveCategories())).toEqual([
      { category_id: 'src1_1', category_name: 'News', source_id: 'src1', display_order: 0 },
      { category_id: 'src1_2', category_name: 'Sports', source_id: 'src1', display_order: 1 },
      { category_id: 'src1_3', category_name: 'Night Adult', source_id: 'src1', display_order: 2 },
    ]);
  });

  it('maps channels, loading adult genres page by page', async () => {
    const rows = await runToEnd(client().getLiveStreams());
    expect(rows).toHaveLength(20);
    const byId = Object.fromEntries(rows.map((row) => [row.stream_id, row]));
    expect(byId.src1_1001).toEqual({
      stream_id: 'src1_1001',
      channel_num: 1,
      name: 'News One',
      stream_icon: 'http://logo.example/1.png',
      category_ids: ['src1_1'],
      direct_url: 'stalker_ch:ffmpeg http://localhost/ch/1001_',
      source_id: 'src1',
      epg_channel_id: 'news.one',
      provider_order: 0,
      is_adult: false,
      tv_archive: false,
    });
    expect(byId.src1_1002).toMatchObject({
      channel_num: 2,
      direct_url: 'http://portal.example/play/live.php?mac=00:1A:79:00:00:01&stream=1002&extension=ts',
      tv_archive: true,
      tv_archive_duration: 3,
    });
    expect(byId.src1_1003).toMatchObject({ channel_num: null, category_ids: ['src1_2', 'src1_1'], is_adult: true, tv_archive: false });
    expect(byId.src1_1003).not.toHaveProperty('tv_archive_duration');
    expect(byId.src1_1004).toMatchObject({ channel_num: 0, direct_url: 'stalker_ch:/ch/1004', is_adult: true });
    // Listed in the all-channels answer without a flag, but part of the adult genre.
    expect(byId.src1_2001).toMatchObject({ is_adult: true, provider_order: 4 });
    expect(rows.filter((row) => row.stream_id.startsWith('src1_20')).every((row) => row.is_adult)).toBe(true);
    expect(portal.calls('get_ordered_list').map((r) => [r.query.genre, r.query.p])).toEqual([
      ['3', '1'],
      ['3', '2'],
    ]);
  });

  it.each([
    ['a lost page of an adult genre', { action: 'get_ordered_list', p: '2', status: 500, times: 100 }, 'Stalker API error: 500'],
    ['a malformed channel list', { action: 'get_all_channels', body: { js: 'Access denied' } }, 'malformed answer for get_all_channels'],
    ['an HTML channel list', { action: 'get_all_channels', body: 'html', times: 100 }, 'Stalker request failed for get_all_channels'],
  ])('fails on %s instead of answering a partial list', async (_, rule, message) => {
    portal.fail(rule);
    await expect(runToEnd(client().getLiveStreams())).rejects.toThrow(message);
  });

  it('reads the full guide, the short guide and the account', async () => {
    const c = client();
    const guide = await runToEnd(c.getEpg());
    expect(Object.keys(guide)).toEqual(['src1_1001', 'src1_1002']);
    const epgCall = portal.calls('get_epg_info')[0].query;
    const now = Math.floor(Date.now() / 1000);
    expect(epgCall).toMatchObject({ period: '72', from: String(now - 24 * 3600), to: String(now + 72 * 3600) });

    expect(await runToEnd(c.getShortEpg('1001', 5, 2))).toHaveLength(1);
    expect(portal.calls('get_short_epg')[0].query).toMatchObject({ ch_id: '1001', size: '20', from: String(now - 7200) });

    expect(await runToEnd(c.getAccountInfo())).toEqual({ mac: '00:1A:79:00:00:01', expiry: 'December 31, 2030' });
    portal.fail({ action: 'get_main_info', status: 500, times: 100 });
    expect(await runToEnd(c.getAccountInfo())).toEqual({ mac: MAC });
  });

  it('asks the guide with the period alone when the full call fails', async () => {
    portal.fail({ action: 'get_epg_info', status: 500, times: 6 });
    expect(Object.keys(await runToEnd(client().getEpg(24, 1)))).toHaveLength(2);
    const last = portal.calls('get_epg_info').at(-1).query;
    expect(last.period).toBe('48');
    expect(last.from).toBeUndefined();
  });
});

describe('resolveStreamUrl', () => {
  const link = async (cmd, catchup) => runToEnd(client().resolveStreamUrl(cmd, catchup));
  const links = () => portal.calls('create_link').map((r) => r.query);

  it('creates live and on-demand links with the portal host in place of localhost', async () => {
    expect(await link('stalker_ch:ffmpeg http://localhost/ch/1001_')).toBe(
      'http://portal.example/play/live.php?mac=00:1A:79:00:00:01&stream=1001&extension=ts&play_token=PLAY1001',
    );
    expect(links()[0]).toMatchObject({ type: 'itv', cmd: 'ffmpeg http://localhost/ch/1001_' });
    expect(await link('stalker_vod:101:/media/file_101.mpg')).toBe('http://portal.example/vod/media/file_101.mpg');
    expect(await link('/media/file_9.mpg')).toBe('http://portal.example/vod/media/file_9.mpg');
    expect(links().map((q) => q.type)).toEqual(['itv', 'vod', 'vod']);
  });

  it('looks up the command of a movie stored without one', async () => {
    expect(await link('stalker_vod:102:')).toBe('http://portal.example/vod/media/102.mpg');
    expect(portal.calls('get_ordered_list')[0].query).toMatchObject({ type: 'vod', movie_id: '102', p: '1' });
    await expect(link('stalker_vod:999:')).rejects.toThrow('VOD movie not found');
  });

  it('tries the other media form once when the portal gives only a token', async () => {
    serve({ emptyVodLinks: true });
    await expect(link('stalker_vod:101:/media/file_101.mpg')).rejects.toThrow(
      'create_link returned no URL for cmd /media/file_101.mpg',
    );
    expect(links().map((q) => q.cmd)).toEqual(['/media/file_101.mpg', '/media/101.mpg']);
  });

  it('resolves episodes: the season of a number, and its episode number', async () => {
    const numbered = `stalker_episode:${JSON.stringify({ movieId: '7001', seasonId: '1', episodeId: '2', cmd: '' })}`;
    expect(await link(numbered)).toBe('http://portal.example/vod/media/file_7001_1_1.mpg?series=2');
    expect(links()[0]).toMatchObject({ type: 'vod', cmd: '/media/file_7001_1_1.mpg', series: '2' });

    // The episode's own command is asked for when the reference has none.
    const stored = `stalker_episode:${JSON.stringify({ movieId: '7001', seasonId: '7001:1', episodeId: '7001:1:3', cmd: '' })}`;
    expect(await link(stored)).toBe('http://portal.example/vod/media/file_7001_1_3.mpg');
    const noCommand = `stalker_episode:${JSON.stringify({ movieId: '7001', seasonId: '7001:2', episodeId: '7001:2:1', cmd: '' })}`;
    await expect(link(noCommand)).rejects.toThrow('No cmd available for episode resolution');
    // The older colon form.
    expect(await link('stalker_episode:7001:s9:e2:/media/file_e2.mpg')).toBe('http://portal.example/vod/media/file_e2.mpg');
    await expect(link('stalker_episode:7001:1')).rejects.toThrow('Invalid stalker_episode format');
    await expect(link('')).rejects.toThrow('Invalid cmd parameter');
  });

  const CATCHUP = { startTimeMs: Date.UTC(2024, 0, 5, 19, 7), durationMinutes: 90, programId: 'p77' };

  it('walks the archive command candidates and skips 1969-12-31 links', async () => {
    serve({ archiveAccept: '^/ch/1001_$' });
    const url = await link('stalker_ch:ffmpeg http://localhost/ch/1001_', CATCHUP);
    const start = CATCHUP.startTimeMs / 1000;
    expect(url).toBe(`http://portal.example/archive/1001/${start}-${start + 5400}.mpg?token=ARCHIVE`);
    expect(links().map((q) => q.cmd)).toEqual([
      'ffmpeg http://localhost/ch/1001_',
      'ffrt http://localhost/ch/1001',
      'ffrt http://localhost/ch/1001_',
      'http://localhost/ch/1001_',
      'http://localhost/ch/1001',
      '/ch/1001_',
    ]);
    expect(links()[0]).toMatchObject({
      type: 'tv_archive',
      utc: String(start),
      start: String(start),
      lutc: String(start + 5400),
      end: String(start + 5400),
      ch_id: '1001',
      series: 'p77',
    });
  });

  it('answers the live link when no archive candidate works', async () => {
    serve({ archiveAccept: '^never$' });
    const url = await link('stalker_ch:/ch/1004', CATCHUP);
    expect(url).toMatch(/\/play\/live\.php\?.*stream=1004/);
    expect(links().map((q) => q.type)).toEqual([...Array(7).fill('tv_archive'), 'itv']);
  });

  it.each([
    ['http://h.example/play/live.php?stream=5&start=1&duration=2&extension=ts', 'http://h.example/play/timeshift.php?stream=5&extension=ts&start=2024-01-05:19-07&duration=90'],
    ['http://h.example/play/live.php?UTC=1&stream=5', 'http://h.example/play/timeshift.php?stream=5&start=2024-01-05:19-07&duration=90'],
    ['ffmpeg http://localhost/play/live.php?stream=6', 'http://portal.example/play/timeshift.php?stream=6&start=2024-01-05:19-07&duration=90'],
    ['https://cdn.example/live/6.m3u8', 'https://cdn.example/live/6.m3u8?start=2024-01-05:19-07&duration=90'],
  ])('rewrites the playable address %s for catch-up without a portal call', async (command, url) => {
    expect(await link(command, CATCHUP)).toBe(url);
    expect(links()).toEqual([]);
  });
});
