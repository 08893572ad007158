// @vitest-environment node
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import * as stalkerFake from '../../../tests/fakes/stalker_portal.mjs';
import * as xtreamFake from '../../../tests/fakes/xtream_server.mjs';
import { setShellFetchImplementation } from '../sources/shellFetch.js';
import { StalkerClient } from '../sources/stalker/client.js';
import { resolvePlayUrl } from './resolvePlayUrl.js';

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
