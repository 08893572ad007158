import { describe, expect, it, vi } from 'vitest';
import { createNetworkHooks, isSessionReport, responseRoute } from './network.js';
import { createSession } from './session.js';
import { createTracks } from './tracks.js';
import { fakePage, memoryStorage, ITEM_A, SERVER } from './testPage.js';

function hooked() {
  const answered = vi.fn(() => Promise.resolve(new Response(JSON.stringify({ MediaSources: [{ Id: 'ms1' }] }))));
  const page = fakePage({ fetch: answered });
  const diag = vi.fn();
  const session = createSession({ win: page.win, now: page.now, diag });
  const tracks = createTracks(session, { storage: memoryStorage() });
  createNetworkHooks({ session, tracks, identity: { appVersion: '2.5.6', deviceName: 'pc' } }).installFetch();
  return { ...page, session, answered, diag };
}

describe('session reports of the web client', () => {
  it.each([
    ['/Sessions/Playing', true],
    ['/Sessions/Playing?x=1', true],
    ['/sessions/playing/progress', true],
    ['/Sessions/Playing/Stopped?reqformat=json', true],
    ['/Sessions/Playing/Ping?playSessionId=1', false],
    ['/Sessions/PlayingX', false],
  ])('%s suppressed: %s', (path, expected) => {
    expect(isSessionReport(`${SERVER}${path}`)).toBe(expected);
  });

  it('a report resolves 204 at once and reaches no server; a ping is sent', async () => {
    const { win, answered, diag } = hooked();
    const response = await win.fetch(`${SERVER}/Sessions/Playing?format=json`, { method: 'POST', body: '{}' });
    expect([response.status, response.statusText]).toEqual([204, 'No Content']);
    expect(answered).not.toHaveBeenCalled();
    expect(diag).toHaveBeenCalledWith('suppressed-web-session-report', { url: `${SERVER}/Sessions/Playing?format=json` });
    await win.fetch(`${SERVER}/Sessions/Playing/Ping?playSessionId=1`, { method: 'POST' });
    expect(answered).toHaveBeenCalledTimes(1);
  });
});

describe('fetch hook', () => {
  it('injects the profile into PlaybackInfo, notes the request and keeps the answer', async () => {
    const { win, answered, session } = hooked();
    const url = `${SERVER}/Items/${ITEM_A}/PlaybackInfo?AudioStreamIndex=2`;
    await win.fetch(url, { method: 'POST', headers: { Authorization: 'MediaBrowser Client="Web", Version="1"' }, body: '{"EnableDirectPlay":false}' });
    const [, options] = answered.mock.calls[0];
    expect(JSON.parse(options.body)).toMatchObject({ EnableDirectPlay: true, DeviceProfile: { Name: 'Kemra (MPV)' } });
    expect(options.headers.Authorization).toBe('MediaBrowser Client="Kemra", Version="2.5.6"');
    expect(session.state.hint).toMatchObject({ itemId: ITEM_A, audioStreamIndex: 2 });
    await vi.waitFor(() => expect(session.playbackInfoFor(ITEM_A)).toEqual({ MediaSources: [{ Id: 'ms1' }] }));
  });

  it.each([
    ['/Items/PlaybackInfo', 'playbackInfo'],
    ['/Users/u/Items/abc?Fields=Chapters', 'item'],
    ['/Users/u/Items/abc', 'item'],
    ['/Users/u/Items?Ids=a,b', 'item'],
    ['/Shows/s1/Episodes?UserId=u', 'episodes'],
    ['/Users/u/Items/abc/Similar', null],
  ])('answers of %s feed %s', (path, route) => {
    expect(responseRoute(`${SERVER}${path}`)).toBe(route);
  });
});

describe('XMLHttpRequest hook', () => {
  it('answers a session report 204 on the next turn without sending it', async () => {
    const page = fakePage();
    page.win.XMLHttpRequest = XMLHttpRequest;
    const session = createSession({ win: page.win, now: page.now, diag: vi.fn() });
    const tracks = createTracks(session, { storage: memoryStorage() });
    const sent = vi.spyOn(XMLHttpRequest.prototype, 'send');
    const hooks = createNetworkHooks({ session, tracks, identity: {} });
    const { open, send, setRequestHeader } = XMLHttpRequest.prototype;
    try {
      hooks.installXhr();
      const request = new XMLHttpRequest();
      const loaded = new Promise((resolve) => { request.onload = resolve; });
      request.open('POST', `${SERVER}/Sessions/Playing/Progress`);
      request.send('{}');
      await loaded;
      expect([request.readyState, request.status, request.responseText]).toEqual([4, 204, '']);
      expect(sent).not.toHaveBeenCalled();
      expect(session.diag).toHaveBeenCalledWith('suppressed-web-session-xhr', { url: `${SERVER}/Sessions/Playing/Progress` });
    } finally {
      Object.assign(XMLHttpRequest.prototype, { open, send, setRequestHeader });
    }
  });
});
