// @vitest-environment node
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import * as stalkerFake from '../../../tests/fakes/stalker_portal.mjs';
import * as xtreamFake from '../../../tests/fakes/xtream_server.mjs';
import { setShellFetchImplementation } from '../platform/shellFetch.js';
import { StalkerClient } from './stalker/client.js';
import { useSettingsStore } from '../settings/store.js';
import { resolvePlayUrl, STALKER_DEFAULT_USER_AGENT } from './resolvePlayUrl.js';

const START = Date.parse('2026-03-01T20:00:00.000Z');

function nodeShellFetch(url, { method = 'GET', headers = {}, body } = {}) {
  const sent = Object.fromEntries(Object.entries(headers).filter(([name]) => name.toLowerCase() !== 'connection'));
  return fetch(url, { method, headers: sent, body });
}

let sources = {};
beforeAll(() => setShellFetchImplementation(nodeShellFetch));
afterAll(() => setShellFetchImplementation(null));
beforeEach(() => {
  sources = {};
  globalThis.window = { storage: { getSource: async (id) => ({ data: sources[id] ?? null }) } };
});
afterEach(() => StalkerClient.clearTokenCache());

describe('resolvePlayUrl without a usable source', () => {
  it.each([
    ['no source id', undefined],
    ['an empty source id', ''],
    ['an unknown source', 'missing'],
  ])('%s gives the stored URL', async (_name, id) => {
    expect((await resolvePlayUrl(id, 'http://h/live.ts')).url).toBe('http://h/live.ts');
  });

  it('gives the stored URL without the storage bridge', async () => {
    globalThis.window = {};
    expect(await resolvePlayUrl('x', 'http://h/a')).toEqual({ url: 'http://h/a', sourceName: null });
  });
});

describe('Xtream timeshift', () => {
  let server;
  beforeAll(async () => {
    // The server's local clock runs one hour ahead of its Unix time.
    server = await xtreamFake.start({ timeNow: '2026-03-01 13:00:00', timestampNow: Date.parse('2026-03-01T12:00:00Z') / 1000 });
  });
  afterAll(() => server.close());

  it('takes the credentials from the stored URL and moves the start to the server clock', async () => {
    sources.x = { id: 'x', type: 'xtream', name: 'My Xtream', url: server.url };
    const stored = `${server.url}/live/kemra%40example.com/pa%23ss%20word/42.ts`;
    const answer = await resolvePlayUrl('x', stored, { startTimeMs: START, durationMinutes: 0 });
    expect(answer).toEqual({
      url: `${server.url}/timeshift/kemra%40example.com/pa%23ss%20word/1/2026-03-01:21-00/42.ts`,
      userAgent: 'VLC/3.0.18 LibVLC/3.0.18',
      sourceName: 'My Xtream',
    });
  });

  it('loses only the clock offset when the account request fails, and counts overlapping resolves', async () => {
    sources.y = { id: 'y', type: 'xtream', name: 'Down', url: 'http://127.0.0.1:9', username: 'u', password: 'p' };
    const first = resolvePlayUrl('y', 'http://127.0.0.1:9/live/u/p/7.ts', { startTimeMs: START, durationMinutes: 30.2 });
    const second = resolvePlayUrl('y', 'http://127.0.0.1:9/live/u/p/7.ts');
    await second;
    expect(window.isPlaybackResolving).toBe(true);
    expect((await first).url).toBe('http://127.0.0.1:9/timeshift/u/p/31/2026-03-01:20-00/7.ts');
    expect(window.isPlaybackResolving).toBe(false);
  });

  it('uses an M3U template before the timeshift path, and the type rules for an M3U source', async () => {
    sources.m = { id: 'm', type: 'm3u', name: 'List', user_agent: 'Mine/1' };
    const template = await resolvePlayUrl('m', 'http://h/a.ts', {
      startTimeMs: START, durationMinutes: 60, catchupSource: ' http://h/a.ts?from={utc} ',
    });
    expect(template).toEqual({ url: `http://h/a.ts?from=${START / 1000}`, userAgent: 'Mine/1', sourceName: 'List' });
    const typed = await resolvePlayUrl('m', 'http://h/a.ts', { startTimeMs: START, durationMinutes: 60 });
    expect(typed.url).toBe(`http://h/a.ts?start=${START / 1000}`);
  });
});

describe('Stalker links', () => {
  let server;
  afterEach(() => server.close());
  const source = (url) => ({ id: 'st', type: 'stalker', name: 'Portal', url, mac: '00:1A:79:00:00:01' });

  it('asks the portal for an archive link of a channel command', async () => {
    server = await stalkerFake.start();
    sources.st = source(server.url);
    const answer = await resolvePlayUrl('st', 'stalker_ch:ffrt http://localhost/ch/1001_', { startTimeMs: START, durationMinutes: 60 });
    expect(answer.url).toBe(`${server.url}/archive/1001/${START / 1000}-${START / 1000 + 3600}.mpg?token=ARCHIVE`);
    expect(answer.userAgent).toContain('MAG200');
  });

  it('rejects portal answers without a stream scheme', async () => {
    server = await stalkerFake.start({
      failures: [{ action: 'create_link', body: { js: { cmd: 'file:///etc/passwd' } }, times: 20 }],
    });
    sources.st = source(server.url);
    await expect(resolvePlayUrl('st', 'stalker_ch:ffrt http://localhost/ch/1001_')).rejects.toThrow('create_link returned no URL');
  });
});

describe('Xtream timeshift against a server clock running ahead', () => {
  let server;
  beforeAll(async () => {
    // Two minutes ahead of its own Unix time.
    server = await xtreamFake.start({ username: 'u', password: 'p', timeNow: '2026-03-01 12:02:00', timestampNow: Date.parse('2026-03-01T12:00:00Z') / 1000 });
  });
  afterAll(() => server.close());

  it('shifts the start by the two minutes and asks for at least one minute', async () => {
    sources.x = { id: 'x', type: 'xtream', name: 'Ahead', url: server.url, username: 'u', password: 'p' };
    const answer = await resolvePlayUrl('x', `${server.url}/live/u/p/42.ts`, { startTimeMs: START, durationMinutes: 0.2, rawStreamId: 42 });
    expect(answer.url).toBe(`${server.url}/timeshift/u/p/1/2026-03-01:20-02/42.ts`);
  });
});

describe('user agents', () => {
  afterEach(() => useSettingsStore.setState({ globalLiveTvUserAgent: '' }));

  it.each([
    ['the source\'s own', { type: 'xtream', user_agent: 'Own/1' }, '  Global/1 ', 'Own/1'],
    ['the trimmed global one', { type: 'm3u' }, '  Global/1 ', 'Global/1'],
    ['VLC for Xtream', { type: 'xtream' }, '   ', 'VLC/3.0.18 LibVLC/3.0.18'],
    ['VLC for M3U', { type: 'm3u' }, '', 'VLC/3.0.18 LibVLC/3.0.18'],
    ['the set-top box for Stalker', { type: 'stalker', url: 'http://127.0.0.1:9' }, '', STALKER_DEFAULT_USER_AGENT],
  ])('%s', async (_name, source, global, agent) => {
    useSettingsStore.setState({ globalLiveTvUserAgent: global });
    sources.s = { id: 's', name: 'S', ...source };
    // A plain address of any source passes unchanged, without asking a portal.
    expect(await resolvePlayUrl('s', 'http://cdn.example/a.ts')).toEqual({ url: 'http://cdn.example/a.ts', userAgent: agent, sourceName: 'S' });
  });
});

describe('Stalker commands without catch-up', () => {
  let server;
  beforeAll(async () => { server = await stalkerFake.start(); });
  afterAll(() => server.close());

  it.each([
    ['a channel command', 'stalker_ch:ffmpeg http://localhost/ch/1001_', /\/play\/live\.php\?.*stream=1001.*play_token=PLAY1001/],
    ['a media path', '/media/42.mpg', /\/vod\/media\/42\.mpg$/],
  ])('asks the portal for %s', async (_name, stored, expected) => {
    sources.st = { id: 'st', type: 'stalker', name: 'Portal', url: server.url, mac: '00:1A:79:00:00:01' };
    const answer = await resolvePlayUrl('st', stored);
    expect(answer.url).toMatch(expected);
    expect(answer.sourceName).toBe('Portal');
  });
});
