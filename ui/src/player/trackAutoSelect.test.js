// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearUserSubtitleChoice, setUserSubtitleChoice } from '../platform/subtitleChoice.js';
import { MAX_POLLS, POLL_MS, SETTLE_POLLS, createTrackAutoSelect } from './trackAutoSelect.js';
import { scriptedBridge, silentLog } from './testing/scriptedPlayer.js';

const sub = (id, lang, extra = {}) => ({ id, type: 'sub', lang, title: '', external: false, ...extra });
const audio = (id, lang, extra = {}) => ({ id, type: 'audio', lang, title: '', ...extra });

function picker({ tracks = [], settings = {}, item = null } = {}) {
  const bridge = scriptedBridge({ tracks });
  const invoke = vi.fn(async () => null);
  const log = { info: vi.fn(), warn: vi.fn(), error: vi.fn() };
  const select = createTrackAutoSelect({
    bridge, invoke, log, subtitleSettings: () => settings, item: () => item,
  });
  return { select, bridge, invoke, log };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  clearUserSubtitleChoice();
});

describe('subtitle pick', () => {
  const cases = [
    ['a regular track over a forced one', 'fr',
      [sub(1, 'fre', { title: 'Forced' }), sub(2, 'fre', { title: 'French' })], 2],
    ['a forced track when it is the only one of the language', 'fr',
      [sub(1, 'eng'), sub(2, 'fra', { title: 'Forçado' })], 2],
    ['an internal track over an external one', 'en',
      [sub(1, 'eng', { external: true, 'external-filename': '/tmp/a.srt' }), sub(3, 'eng')], 3],
    ['an external track when no internal one matches', 'en',
      [sub(1, 'ger'), sub(2, '', { external: true, 'external-filename': '/tmp/opensubtitles__42__eng__x.srt' })], 2],
    ['never a closed-caption track, even of the language', 'en',
      [sub(1, 'eng', { title: 'CC1' }), sub(2, '', { codec: 'eia_608' })], null],
    ['the default embedded track when the language is missing', 'es',
      [sub(1, 'eng'), sub(2, 'ger', { default: true })], 2],
    ['the single embedded track when nothing else fits', 'es', [sub(4, 'ita')], 4],
    ['nothing among several tracks of other languages without a default', 'es', [sub(1, 'eng'), sub(2, 'ita')], null],
  ];
  it.each(cases)('chooses %s', async (name, defaultLanguage, tracks, expected) => {
    const { select, bridge } = picker({ tracks, settings: { defaultLanguage } });
    await select.autoSelectSubtitle();
    expect(bridge.subtitleCalls).toEqual(expected === null ? [] : [expected]);
    expect(select.state).toMatchObject({ subtitleDone: true, subtitleSettled: true });
  });

  it('turns subtitles off for "off" and waits while the list is still empty', async () => {
    const { select, bridge } = picker({ settings: { defaultLanguage: 'off' } });
    await select.autoSelectSubtitle();
    expect(bridge.subtitleCalls).toEqual([0]);
    expect(select.state.subtitleDone).toBe(false);
    bridge.tracks = [sub(1, 'eng')];
    await select.autoSelectSubtitle();
    expect(bridge.subtitleCalls).toEqual([0, 0]);
    expect(select.state.subtitleDone).toBe(true);
  });

  it('leaves a track the user chose alone, and selects it again after a reload when it comes back', async () => {
    const { select, bridge } = picker({ tracks: [sub(1, 'eng'), sub(2, 'fre')], settings: { defaultLanguage: 'en' } });
    setUserSubtitleChoice({ id: 2 });
    await select.autoSelectSubtitle();
    expect(bridge.subtitleCalls).toEqual([]);
    expect(select.state.subtitleSettled).toBe(true);

    // After the reload track 2 appears only on the fourth look.
    bridge.tracks = [];
    const restored = select.onFileLoaded();
    await vi.advanceTimersByTimeAsync(250);
    bridge.tracks = [sub(1, 'eng'), sub(2, 'fre')];
    await vi.advanceTimersByTimeAsync(200);
    await restored;
    expect(bridge.subtitleCalls).toEqual([2]);
  });

  it('gives up restoring after ten looks without the track', async () => {
    const { select, bridge, log } = picker({ tracks: [sub(1, 'eng')] });
    setUserSubtitleChoice({ id: 5 });
    const restored = select.onFileLoaded();
    await vi.advanceTimersByTimeAsync(2000);
    await restored;
    expect(bridge.getTrackList).toHaveBeenCalledTimes(10);
    expect(bridge.subtitleCalls).toEqual([]);
    expect(log.info).toHaveBeenCalledWith('[Subtitle] Track 5 is not present after the reload; leaving subtitles as mpv loaded them');
  });
});

describe('audio pick', () => {
  it('matches "de" with both German codes, the default track first', async () => {
    const { select, bridge } = picker({
      tracks: [audio(1, 'eng'), audio(2, 'ger'), audio(3, 'deu', { default: true })],
      settings: { defaultAudioLanguage: 'de' },
    });
    await select.autoSelectAudio();
    expect(bridge.audioCalls).toEqual([3]);
    expect(select.state.audioDone).toBe(true);
  });

  it('keeps the player\'s track for "default" and stays open while the language is missing', async () => {
    const keep = picker({ tracks: [audio(1, 'eng')], settings: {} });
    await keep.select.autoSelectAudio();
    expect(keep.bridge.audioCalls).toEqual([]);
    expect(keep.select.state.audioDone).toBe(true);
    const wait = picker({ tracks: [audio(1, 'eng')], settings: { defaultAudioLanguage: 'ja' } });
    await wait.select.autoSelectAudio();
    expect(wait.select.state.audioDone).toBe(false);
  });
});

describe('polling', () => {
  it('stops after 15 polls once both picks are done', async () => {
    const { select, bridge } = picker({ tracks: [sub(1, 'eng'), audio(2, 'eng')], settings: { defaultLanguage: 'en' } });
    select.start();
    await vi.advanceTimersByTimeAsync(POLL_MS * (SETTLE_POLLS + 5));
    expect(bridge.getTrackList).toHaveBeenCalledTimes(SETTLE_POLLS);
    expect(bridge.subtitleCalls).toEqual([1]);
  });

  it('polls at most 40 times while a pick stays open', async () => {
    const { select } = picker({ tracks: [audio(1, 'eng')], settings: { defaultAudioLanguage: 'fr' } });
    select.start();
    await vi.advanceTimersByTimeAsync(POLL_MS * (MAX_POLLS + 10));
    expect(select.state.attempts).toBe(MAX_POLLS);
    expect(select.state.audioDone).toBe(false);
  });

  it('opens the settled subtitle pick again when tracks arrive within the first polls', async () => {
    const { select, bridge } = picker({ tracks: [sub(1, 'ita', { default: true })], settings: { defaultLanguage: 'en' } });
    select.start();
    await vi.advanceTimersByTimeAsync(POLL_MS * 2);
    expect(bridge.subtitleCalls).toEqual([1]);
    bridge.tracks.push(sub(2, 'eng'));
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(bridge.subtitleCalls).toEqual([1, 2]);
  });
});

describe('after a seek', () => {
  it('turns the shown subtitle off and on again at the next playback restart, once', async () => {
    const { select, bridge, invoke } = picker({ tracks: [sub(3, 'eng')] });
    await bridge.setSubtitleTrack(3);
    select.markSeekRestart();
    await select.onPlaybackRestart();
    expect(invoke).toHaveBeenCalledWith('mpv_set_subtitle', { id: 0 });
    expect(bridge.subtitleCalls).toEqual([3, 3]);
    await select.onPlaybackRestart();
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it('does nothing with subtitles off', async () => {
    const { select, bridge, invoke } = picker({ tracks: [sub(3, 'eng')] });
    await bridge.setSubtitleTrack(0);
    select.markSeekRestart();
    await select.onPlaybackRestart();
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe('Jellyfin items', () => {
  const jellyfin = (overrides) => ({
    source_id: 'jellyfin',
    jellyfinSubtitleTracks: [
      { index: 2, isExternal: false, lang: 'eng' },
      { index: 3, isExternal: false, lang: 'fre' },
      { index: 4, isExternal: true, deliveryUrl: 'http://127.0.0.1:9/Subtitles/4/Stream.srt', title: 'Spanish' },
    ],
    jellyfinAudioTracks: [{ index: 0, lang: 'eng', title: 'Main' }, { index: 1, lang: 'ger', title: 'Dub' }],
    ...overrides,
  });
  const tracks = () => [sub(1, 'eng'), sub(2, 'fre'), audio(1, 'eng'), audio(2, 'deu')];

  it('maps the embedded subtitle by its rank and the audio by language', async () => {
    const item = jellyfin({ jellyfinSubtitleStreamId: 3, jellyfinAudioStreamId: 1 });
    const { select, bridge } = picker({ tracks: tracks(), item });
    await select.loadJellyfinTracks(item);
    expect(bridge.subtitleCalls).toEqual([2]);
    expect(bridge.audioCalls).toEqual([2]);
  });

  it('adds the external subtitle and selects the track the player made of it; -1 turns subtitles off', async () => {
    const item = jellyfin({ jellyfinSubtitleStreamId: 4 });
    const { select, bridge } = picker({ tracks: tracks(), item });
    bridge.addSubtitleFile.mockImplementation(async () => {
      bridge.tracks.push(sub(5, '', { external: true, 'external-filename': '/tmp/jf/Stream.srt' }));
      return '/tmp/jf/Stream.srt';
    });
    await select.loadJellyfinTracks(item);
    expect(bridge.addSubtitleFile).toHaveBeenCalledWith(item.jellyfinSubtitleTracks[2].deliveryUrl, 'select', 'Spanish', undefined);
    expect(bridge.subtitleCalls).toEqual([5]);

    const none = jellyfin({ jellyfinSubtitleStreamId: -1 });
    const off = picker({ tracks: tracks(), item: none });
    await off.select.loadJellyfinTracks(none);
    expect(off.bridge.subtitleCalls).toEqual([0]);
    expect(off.select.state.subtitleSettled).toBe(true);
  });
});

describe('subtitle style', () => {
  it('sets the style from the settings, a disabled background as a transparent box', async () => {
    const { select, bridge } = picker({
      settings: { defaultSize: 40, subAssOverride: 'force', subAlign: 'left', subBackgroundEnabled: false, subVerticalOffset: 130, subDelay: 0 },
    });
    await select.applySubtitleStyle();
    expect(bridge.setSubtitleSize).toHaveBeenCalledWith(40);
    expect(bridge.setSubAssOverride).toHaveBeenCalledWith('force');
    expect(bridge.setSubtitleAlign).toHaveBeenCalledWith('left');
    expect(bridge.setSubtitleBackColor).toHaveBeenCalledWith('#000000', 0);
    expect(bridge.setSubtitleBorderStyle).toHaveBeenCalledWith('outline-and-shadow');
    expect(bridge.setSubtitlePos).toHaveBeenCalledWith(100);
    expect(bridge.setSubtitleDelay).not.toHaveBeenCalled();
  });
});
