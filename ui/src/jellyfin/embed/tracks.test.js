import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanSubLabel, getRememberedSubPref, SIMPLE_KEY } from './prefs.js';
import { createSession } from './session.js';
import { createTracks } from './tracks.js';
import { fakePage, memoryStorage, ITEM_A, ITEM_B, SERVER } from './testPage.js';

const noMedia = { currentSrc: '', getAttribute: () => null, closest: () => null, textTracks: null, querySelectorAll: () => [] };
const streamUrl = (item, query = '') => `${SERVER}/Videos/${item}/stream${query}`;

function setup({ streams, source = {}, fetch } = {}) {
  const page = fakePage({ fetch });
  const storage = memoryStorage();
  const session = createSession({ win: page.win, now: page.now });
  const tracks = createTracks(session, { storage });
  const info = (item, extra = {}) => session.rememberPlaybackInfo(
    { MediaSources: [{ Id: 'src', MediaStreams: streams ?? STREAMS, ...source, ...extra }] }, `${SERVER}/Items/${item}/PlaybackInfo`);
  return { ...page, storage, session, tracks, info };
}

const STREAMS = [
  { Type: 'Video', Index: 0 },
  { Type: 'Audio', Index: 1, DisplayTitle: 'English AC3', Language: 'eng', Codec: 'ac3', IsDefault: true },
  { Type: 'Audio', Index: 2, Title: 'German', Language: 'ger' },
  { Type: 'Subtitle', Index: 3, DisplayTitle: 'English [SDH]', Language: 'eng', Codec: 'srt' },
  { Type: 'Subtitle', Index: 4, DisplayTitle: 'French', Language: 'fre', IsExternal: true, DeliveryUrl: '/Videos/x/Subtitles/4/Stream.srt' },
  { Type: 'Subtitle', Index: 5, DisplayTitle: 'Spanish', Language: 'spa', IsExternal: true, DeliveryUrl: 'http://subs.elsewhere.test/5.srt' },
];

describe('cleanSubLabel', () => {
  it.each([
    ['English - SUBRIP - External', 'english'],
    ['English [SDH] (Default)', 'english'],
    ['Português_Brasil – Forced', 'português brasil'],
    ['  PGS  ', ''],
    ['', ''],
    [null, ''],
  ])('%s → %s', (label, expected) => {
    expect(cleanSubLabel(label)).toBe(expected);
  });
});

describe('playbackInfoMeta', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('lists the tracks; the token goes to the server only, never to another host', () => {
    const { tracks, info } = setup();
    info(ITEM_A);
    const meta = tracks.playbackInfoMeta(noMedia, streamUrl(ITEM_A));
    expect(meta.posterUrl).toBe(`${SERVER}/Items/${ITEM_A}/Images/Primary?maxWidth=400&quality=90&api_key=tok`);
    expect(meta.audioTracks.map((t) => [t.index, t.title, t.isDefault])).toEqual([[1, 'English AC3', true], [2, 'German', false]]);
    expect(meta.subtitleTracks.map((t) => t.deliveryUrl)).toEqual([
      '', `${SERVER}/Videos/x/Subtitles/4/Stream.srt?api_key=tok`, 'http://subs.elsewhere.test/5.srt',
    ]);
  });

  it('with nothing else known, the server default is chosen and then remembered for the item', () => {
    const { tracks, info, storage } = setup({ source: { DefaultSubtitleStreamIndex: 4 } });
    info(ITEM_A);
    const meta = tracks.playbackInfoMeta(noMedia, streamUrl(ITEM_A));
    expect(meta.subtitleStreamId).toBe(4);
    expect(meta.subtitleUrl).toBe(`${SERVER}/Videos/x/Subtitles/4/Stream.srt?api_key=tok`);
    expect(meta.subtitleTracks.filter((t) => t.selected).map((t) => t.index)).toEqual([4]);
    expect(JSON.parse(storage.getItem(SIMPLE_KEY))).toEqual({ [ITEM_A]: 4 });
  });

  it('an off pick on an episode carries over to the next episode of the series', () => {
    const { tracks, info, session, storage } = setup({ source: { DefaultSubtitleStreamIndex: 3 } });
    session.rememberItemDto({ Id: ITEM_A, Name: 'E1', SeriesId: 'show1' });
    session.rememberItemDto({ Id: ITEM_B, Name: 'E2', SeriesId: 'show1' });
    document.body.innerHTML = `<div class="page" data-itemid="${ITEM_A}"><select class="selectSubtitles">
      <option value="-1">Off</option><option value="3">English</option></select></div>`;
    const select = document.querySelector('select');
    tracks.install({ setTimer: () => {}, every: () => {} });
    select.value = '-1';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    expect(getRememberedSubPref(storage, 'other', 'show1')).toMatchObject({ isOff: true, cleanLabel: 'off', streamIndex: -1 });
    document.body.innerHTML = '';
    info(ITEM_B);
    expect(tracks.playbackInfoMeta(noMedia, streamUrl(ITEM_B)).subtitleStreamId).toBe(-1);
  });

  it('a remembered label matches a track of another item by its cleaned title', () => {
    const { tracks, info, storage } = setup();
    storage.setItem('kemra_jf_last_subpref', JSON.stringify({ streamIndex: 9, isOff: false, label: 'English - SUBRIP - External', cleanLabel: 'english', exactItemId: 'other' }));
    info(ITEM_A);
    expect(tracks.playbackInfoMeta(noMedia, streamUrl(ITEM_A)).subtitleStreamId).toBe(3);
  });

  it.each([
    ['a hint 20 s old is stale', { itemId: null, age: 20_000 }, 9, null],
    ['a hint 3 s old without an item is used', { itemId: null, age: 3_000 }, 7, 7],
    ['a hint 6 s old without an item is not', { itemId: null, age: 6_000 }, 9, null],
    ['a hint 14 s old of this item is used', { itemId: ITEM_A, age: 14_000 }, 7, 7],
    ['a hint of another item is not', { itemId: ITEM_B, age: 1_000 }, 9, null],
  ])('%s', (_name, { itemId, age }, subtitle, audio) => {
    const { tracks, info, session, clock } = setup({ source: { DefaultSubtitleStreamIndex: 9 } });
    info(ITEM_A);
    session.state.hint = { itemId, subtitleStreamIndex: 7, audioStreamIndex: 7, at: clock.now - age };
    const meta = tracks.playbackInfoMeta(noMedia, streamUrl(ITEM_A, '?AudioStreamIndex=8'));
    expect(meta.subtitleStreamId).toBe(subtitle);
    expect(meta.audioStreamId).toBe(audio ?? 8);
  });

  it.each([
    ['the hint beats the server default', { hint: 2, def: 1, url: 5 }, 2],
    ['the default beats the URL', { hint: null, def: 1, url: 5 }, 1],
    ['the URL comes last', { hint: null, def: null, url: 5 }, 5],
  ])('audio: %s', (_name, { hint, def, url }, expected) => {
    const { tracks, info, session, clock } = setup({ source: { DefaultAudioStreamIndex: def } });
    info(ITEM_A);
    session.state.hint = { itemId: ITEM_A, subtitleStreamIndex: null, audioStreamIndex: hint, at: clock.now };
    expect(tracks.playbackInfoMeta(noMedia, streamUrl(ITEM_A, `?AudioStreamIndex=${url}`)).audioStreamId).toBe(expected);
  });
});

describe('restoring the web client\'s dropdown', () => {
  afterEach(() => {
    document.body.innerHTML = '';
    vi.useRealTimers();
  });

  it('a dropdown filled 300 ms late is restored by a later pass; one the user touched is left alone', () => {
    vi.useFakeTimers();
    const { tracks, storage } = setup();
    storage.setItem('kemra_jf_subprefs_detail', JSON.stringify({ [ITEM_A]: { streamIndex: 4, isOff: false, label: 'French', cleanLabel: 'french', exactItemId: ITEM_A } }));
    document.body.innerHTML = `<div class="page" data-itemid="${ITEM_A}"><select class="selectSubtitles" id="s1"></select>
      <select data-track="subtitle" id="s2"></select></div>`;
    tracks.install({ setTimer: (fn, ms) => setTimeout(fn, ms), every: (fn, ms) => setInterval(fn, ms) });
    const [s1, s2] = [document.getElementById('s1'), document.getElementById('s2')];
    s2.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    setTimeout(() => {
      for (const select of [s1, s2]) select.innerHTML = '<option value="-1">Off</option><option value="3">English</option><option value="4">French</option>';
    }, 300);
    vi.advanceTimersByTime(800);
    expect([s1.value, s2.value]).toEqual(['4', '-1']);
  });
});
