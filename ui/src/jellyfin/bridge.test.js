import { afterEach, describe, expect, it, vi } from 'vitest';
import { setInvokeImplementation } from '../shell/core.js';
import { authenticateJellyfin, getJellyfinDeviceId, isJellyfinEmbedOpen, notifyJellyfinPlaybackEnded, openJellyfinEmbed } from './bridge.js';

function recordCalls(answers = {}) {
  const calls = [];
  setInvokeImplementation(async (cmd, args) => {
    calls.push({ cmd, args });
    const answer = answers[cmd];
    if (answer instanceof Error) throw answer.message;
    return answer ?? null;
  });
  return calls;
}

describe('Jellyfin bridge wrappers', () => {
  afterEach(() => localStorage.clear());

  it.each([
    [1200000000, 'abc', { positionTicks: 1200000000, targetItemId: 'abc' }],
    [0, '', {}],
    [null, undefined, {}],
  ])('notify playback ended with %s / %j sends %j', async (ticks, target, expected) => {
    const calls = recordCalls({ jellyfin_embed_notify_playback_ended: new Error('closed') });
    await expect(notifyJellyfinPlaybackEnded(ticks, target)).resolves.toBeUndefined();
    expect(calls).toEqual([{ cmd: 'jellyfin_embed_notify_playback_ended', args: expected }]);
  });

  it('open sends the rectangle and the debug flag; is-open answers false for null and failures', async () => {
    const calls = recordCalls({ jellyfin_embed_is_open: null });
    await openJellyfinEmbed('http://s', { x: 1, y: 2, width: 3, height: 4 });
    expect(calls[0]).toEqual({ cmd: 'jellyfin_embed_open', args: { url: 'http://s', x: 1, y: 2, width: 3, height: 4, debugLogging: false } });
    expect(await isJellyfinEmbedOpen()).toBe(false);
    recordCalls({ jellyfin_embed_is_open: new Error('no') });
    expect(await isJellyfinEmbedOpen()).toBe(false);
  });

  it('keeps one DeviceId; a storage that throws gives "kemra-desktop"', () => {
    const first = getJellyfinDeviceId(localStorage, () => 'uuid-1');
    expect(getJellyfinDeviceId(localStorage, () => 'uuid-2')).toBe(first);
    const broken = { getItem: () => { throw new Error('denied'); } };
    expect(getJellyfinDeviceId(broken)).toBe('kemra-desktop');
  });

  it('logs in with Kemra\'s identity; a quote in the machine name cannot break the header', async () => {
    recordCalls({ 'plugin:app|version': '2.5.6', jellyfin_machine_name: 'Ann\'s "den"' });
    localStorage.setItem('kemraJellyfinDeviceId', 'dev-1');
    const fetchImpl = vi.fn(async () => ({ ok: true, json: async () => ({ AccessToken: 'tok', User: { Id: 'u1', Name: 'Ann' } }) }));
    expect(await authenticateJellyfin('http://s:8096//', 'ann', 'pw', { fetchImpl })).toEqual({ token: 'tok', userId: 'u1', displayName: 'Ann' });
    const [url, request] = fetchImpl.mock.calls[0];
    expect(url).toBe('http://s:8096/Users/AuthenticateByName');
    expect(request.headers.Authorization).toBe('MediaBrowser Client="Kemra", Device="Ann\'s \'den\'", DeviceId="dev-1", Version="2.5.6"');
    expect(request.headers['X-Emby-Authorization']).toBe(request.headers.Authorization);
    expect(JSON.parse(request.body)).toEqual({ Username: 'ann', Pw: 'pw' });
  });

  it.each([
    ['a 401', async () => ({ ok: false, status: 401 })],
    ['an unreachable server', async () => { throw new Error('refused'); }],
  ])('%s gives null', async (_name, fetchImpl) => {
    recordCalls({ 'plugin:app|version': new Error('x'), jellyfin_machine_name: '' });
    expect(await authenticateJellyfin('http://s', 'ann', 'pw', { fetchImpl })).toBeNull();
  });
});
