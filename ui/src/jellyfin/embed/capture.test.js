import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCapture } from './capture.js';
import { createDiagnostics } from './diag.js';
import { createSession } from './session.js';
import { createTracks } from './tracks.js';
import { fakePage, memoryStorage, ITEM_A, SERVER } from './testPage.js';

function setup({ fetch } = {}) {
  const page = fakePage({ fetch });
  page.now = () => Date.now();
  const storage = memoryStorage();
  const diagnostics = createDiagnostics();
  const session = createSession({ win: page.win, now: page.now, diag: diagnostics.diag });
  const tracks = createTracks(session, { storage });
  const reload = vi.fn();
  const capture = createCapture(session, tracks, { storage, tail: diagnostics.tail, reload });
  const builtInPlay = vi.fn(() => Promise.resolve('built-in'));
  const Media = function Media() {};
  Media.prototype.play = builtInPlay;
  Media.prototype.pause = vi.fn();
  capture.install(Media);
  const video = document.createElement('video');
  video.load = vi.fn();
  document.body.appendChild(video);
  const play = (src, time = 0) => {
    video.setAttribute('src', src);
    Object.defineProperty(video, 'currentSrc', { value: src, configurable: true });
    Object.defineProperty(video, 'currentTime', { value: time, configurable: true, writable: true });
    return Media.prototype.play.call(video);
  };
  const payloads = [];
  let title = document.title;
  Object.defineProperty(document, 'title', {
    configurable: true,
    get: () => title,
    set: (value) => {
      title = value;
      if (value === 'kemra-jf:play:') payloads.push(JSON.parse(page.win.__kemraPendingPayload));
    },
  });
  return { ...page, storage, session, capture, builtInPlay, video, play, payloads, reload };
}

describe('play() hand-off', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    document.body.innerHTML = '';
    delete document.title;
  });

  it('a trailer from another host plays in the web player and gives no payload', async () => {
    const { play, builtInPlay, payloads } = setup();
    expect(await play('https://trailers.elsewhere.test/Videos/aaaaaaaa/stream.mp4')).toBe('built-in');
    vi.advanceTimersByTime(2000);
    expect(builtInPlay).toHaveBeenCalledTimes(1);
    expect(payloads).toEqual([]);
  });

  it('two play() calls 300 ms apart give one payload; a cold play with no server signals after 1,100 ms', async () => {
    const { play, builtInPlay, payloads, video, storage } = setup({ fetch: () => new Promise(() => {}) });
    const src = `${SERVER}/Videos/${ITEM_A}/stream?static=true`;
    await play(src, 754.2);
    vi.advanceTimersByTime(300);
    await play(src, 754.2);
    expect(builtInPlay).not.toHaveBeenCalled();
    expect(video.hasAttribute('src')).toBe(false);
    await vi.advanceTimersByTimeAsync(799);
    expect(payloads).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(payloads).toHaveLength(1);
    const [payload] = payloads;
    expect(payload).toMatchObject({
      item_id: ITEM_A, position_ticks: 7542000000, chapters: [], episodes: null, server_url: SERVER, api_key: 'tok', subtitle_prefs: {},
    });
    expect(new URL(payload.url).searchParams.get('startTimeTicks')).toBe('7542000000');
    expect(payload.diags.map((d) => d.kind)).toContain('metadata');
    expect(storage.getItem('kemra_jf_pending')).toBe(JSON.stringify(payload));
  });

  it('the resume point of the item record starts playback and fills the payload', async () => {
    const record = { Id: ITEM_A, Name: 'Pilot', SeriesId: 'show1', SeriesName: 'Show', IndexNumber: 1, ParentIndexNumber: 2,
      UserData: { PlaybackPositionTicks: 600000000 }, Chapters: [{ StartPositionTicks: 0, Name: 'Start' }] };
    const episodes = { Items: [{ ...record, Chapters: undefined }] };
    const fetch = vi.fn((url) => {
      const body = url.includes('/Episodes') ? episodes : url.includes('/Users/') ? record : { Id: 'show1', Name: 'Show', ProductionYear: 2001, ProviderIds: { Tvdb: '9' } };
      return Promise.resolve(new Response(JSON.stringify(body)));
    });
    const { play, payloads } = setup({ fetch });
    await play(`${SERVER}/Videos/${ITEM_A}/stream?static=true`);
    await vi.advanceTimersByTimeAsync(10);
    expect(payloads).toHaveLength(1);
    expect(fetch.mock.calls[0][0]).toBe(`${SERVER}/Users/u1/Items/${ITEM_A}?Fields=Chapters&api_key=tok`);
    expect(payloads[0]).toMatchObject({
      title: 'Pilot', position_ticks: 600000000, series_id: 'show1', series_name: 'Show', episode_index: 1, episode_parent_index: 2,
      chapters: [{ startPositionTicks: 0, name: 'Start' }], item_provider_ids: null,
    });
    expect(payloads[0].episodes.map((e) => e.id)).toEqual([ITEM_A]);
    expect(new URL(payloads[0].url).searchParams.get('startTimeTicks')).toBe('600000000');
  });

  it('playback ended with a target goes to the item and reloads once, even when the route never comes', () => {
    const { win, capture, reload } = setup();
    win.AppRouter = { showItem: vi.fn() };
    win.__kemraPlaybackActive = true;
    capture.onPlaybackEnded('aaaa-bbbb');
    expect(win.AppRouter.showItem).toHaveBeenCalledWith('aaaabbbb');
    expect(win.__kemraPlaybackActive).toBe(false);
    vi.advanceTimersByTime(3059);
    expect(reload).not.toHaveBeenCalled();
    vi.advanceTimersByTime(200);
    expect(reload).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5000);
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('re-enable lets the next play() reach the web player again', async () => {
    const { play, capture, win, payloads } = setup();
    const src = `${SERVER}/Videos/${ITEM_A}/stream?static=true`;
    await play(src);
    await vi.advanceTimersByTimeAsync(1100);
    capture.reenable();
    expect(win.__kemraPlaybackActive).toBe(false);
    await play(src);
    await vi.advanceTimersByTimeAsync(1100);
    expect(payloads).toHaveLength(2);
  });
});
