// @vitest-environment node
// The clients against the loopback fake servers over real HTTP, with Node's
// own fetch standing in for the shell's HTTP service.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import * as stalkerFake from '../../../tests/fakes/stalker_portal.mjs';
import * as xtreamFake from '../../../tests/fakes/xtream_server.mjs';
import { setShellFetchImplementation } from '../platform/shellFetch.js';
import { StalkerClient } from './stalker/client.js';
import { XtreamClient } from './xtream/client.js';
import { fetchAndParseM3U } from './m3u/parse.js';

const FAKES = join(dirname(fileURLToPath(import.meta.url)), '../../../tests/fakes');

function nodeShellFetch(url, { method = 'GET', headers = {}, body, signal, timeout } = {}) {
  // Node's fetch manages the connection itself and refuses this header.
  const sent = Object.fromEntries(Object.entries(headers).filter(([name]) => name.toLowerCase() !== 'connection'));
  const signals = [signal, timeout ? AbortSignal.timeout(timeout) : null].filter(Boolean);
  return fetch(url, { method, headers: sent, body, signal: signals.length ? AbortSignal.any(signals) : undefined });
}

afterEach(() => StalkerClient.clearTokenCache());
afterAll(() => setShellFetchImplementation(null));
beforeAll(() => setShellFetchImplementation(nodeShellFetch));

describe('Stalker client against the fake portal', () => {
  let server;
  beforeAll(async () => {
    server = await stalkerFake.start();
  });
  afterAll(() => server.close());

  it('lists genres, channels, movie pages and series, and resolves links', async () => {
    const typed = server.url.replace('http://', '');
    const client = new StalkerClient({ baseUrl: typed, mac: '00:1A:79:00:00:01' }, 'stk');
    expect((await client.getLiveCategories()).map((c) => c.category_name)).toEqual(['News', 'Sports', 'Night Adult']);
    const channels = await client.getLiveStreams();
    expect(channels).toHaveLength(20);
    expect(channels[1].direct_url.startsWith(`${server.url}/play/live.php`)).toBe(true);

    expect((await client.getVodCategories()).map((c) => c.category_id)).toEqual(['stk_vod_10', 'stk_vod_11']);
    expect(await client.getVodStreams('stk_vod_11', undefined, 6)).toHaveLength(100);
    const seasons = await client.getSeasons('stk_series_7001');
    expect(seasons.map((s) => s.episodes.length)).toEqual([3, 2]);

    const search = await client.searchVod('Sintel');
    expect(search.items.map((i) => i.name)).toEqual(['Sintel']);

    const live = await client.resolveStreamUrl(channels[0].direct_url);
    expect(live).toBe(`${server.url}/play/live.php?mac=00:1A:79:00:00:01&stream=1001&extension=ts&play_token=PLAY1001`);
    expect(await client.resolveStreamUrl(search.items[0].direct_url)).toBe(`${server.url}/vod/media/file_103.mpg`);
  });

  it('logs in again after the portal drops the session', async () => {
    const client = new StalkerClient({ baseUrl: server.url, mac: '00:1A:79:00:00:01' }, 'stk2');
    await client.getLiveCategories();
    const handshakes = server.portal.calls('handshake').length;
    server.portal.revokeTokens();
    expect(await client.getLiveCategories()).toHaveLength(3);
    expect(server.portal.calls('handshake')).toHaveLength(handshakes + 1);
  });

  it('times out a portal that does not answer', async () => {
    server.portal.fail({ action: 'get_genres', delayMs: 2000 });
    const client = new StalkerClient({ baseUrl: server.url, mac: '00:1A:79:00:00:01' }, 'stk3');
    const url = `${client.config.baseUrl}?type=itv&action=get_genres&JsHttpRequest=1-xml`;
    await expect(client.fetchWithTimeout(url, { timeout: 200 })).rejects.toThrow('Request timeout after 200ms');
  });
});

describe('Xtream client and M3U download against the fake server', () => {
  let server;
  beforeAll(async () => {
    server = await xtreamFake.start();
  });
  afterAll(() => server.close());

  const account = () => ({ baseUrl: server.url, username: 'kemra@example.com', password: 'pa#ss word', userAgent: '' });

  it('lists live, movie and series catalogues of the account', async () => {
    const client = new XtreamClient(account(), 'xt');
    expect((await client.testConnection()).success).toBe(true);
    expect(await client.getLiveCategories()).toHaveLength(3);
    const streams = await client.getLiveStreams();
    expect(streams).toHaveLength(6);
    expect(await client.getVodStreams('xt_vod_10')).toHaveLength(2);
    expect((await client.getSeries()).map((s) => s.series_id)).toEqual(['xt_301', 'xt_302']);
    expect((await client.getSeriesInfo('xt_301')).map((s) => s.season_number)).toEqual([1, 2]);
    expect(await client.getShortEpg('xt_101')).toHaveLength(4);
    expect(server.xtream.requests.every((r) => r.headers['user-agent'] === 'VLC/3.0.18 LibVLC/3.0.18')).toBe(true);

    // The encoded credentials reach the server as typed.
    const stream = await fetch(streams[0].direct_url);
    expect(stream.status).toBe(200);
  });

  it('refuses a wrong password', async () => {
    const client = new XtreamClient({ ...account(), password: 'nope' }, 'xt');
    expect(await client.testConnection()).toEqual({ success: false, error: 'Authentication failed' });
    await expect(client.getLiveStreams()).rejects.toThrow('Xtream Codes authentication failed');
  });

  it('downloads and parses the account playlist', async () => {
    const url = `${server.url}/get.php?username=${encodeURIComponent('kemra@example.com')}&password=${encodeURIComponent('pa#ss word')}&type=m3u_plus`;
    const playlist = await fetchAndParseM3U(url, 'm3u', 'Kemra/1');
    expect(playlist.channels).toHaveLength(6);
    expect(playlist.categories.map((c) => c.category_id)).toEqual(['m3u_news', 'm3u_sports', 'm3u_kids', 'm3u_uncategorized']);
    expect(playlist.channels[0]).toMatchObject({ stream_id: 'm3u_news24.example', xtream_stream_id: '101', catchup_type: 'xc', catchup_days: 3 });
    expect(playlist.epgUrl).toMatch(/\/xmltv\.php\?/);
    await expect(fetchAndParseM3U(url.replace('pa%23ss', 'x'), 'm3u', '')).rejects.toThrow('Failed to fetch M3U: 401 Unauthorized');
  });
});

describe('fakes run directly', () => {
  it.each(['stalker_portal.mjs', 'xtream_server.mjs'])('%s prints its port and serves', async (script) => {
    const child = spawn(process.execPath, [join(FAKES, script)], { stdio: ['ignore', 'pipe', 'inherit'] });
    try {
      const port = await new Promise((resolve, reject) => {
        let out = '';
        child.stdout.on('data', (chunk) => {
          out += chunk;
          const match = /^PORT=(\d+)\n/.exec(out);
          if (match) resolve(Number(match[1]));
        });
        child.on('exit', (code) => reject(new Error(`exited with ${code}`)));
      });
      const answer = await fetch(`http://127.0.0.1:${port}/nothing-here`);
      expect(answer.status).toBe(404);
    } finally {
      child.kill();
    }
  });
});
