import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { fetchIntroSegment, resolveIntroLookupIds, tvmazeImdbOfTitle } from './introLookup.js';
import { useSkipIntro } from './useSkipIntro.js';

const flush = () => act(async () => { for (let i = 0; i < 8; i += 1) await Promise.resolve(); });
const EPISODE = { type: 'series', mediaId: 's1_ep_9', url: 'http://127.0.0.1:9/show.S01E02.mkv', title: 'Show' };

describe('intro lookup ids', () => {
  it('finds a missing IMDb id through the TVmaze search, and makes no search without a title', async () => {
    const answers = { 'http://tvmaze.test/singlesearch/shows?q=The%20Show': { externals: { imdb: 'tt1234567' } } };
    const get = vi.fn(async (url) => answers[url] ?? null);
    const tvmazeImdb = vi.fn((title) => tvmazeImdbOfTitle(title, { get, base: () => 'http://tvmaze.test' }));
    const info = { type: 'series', title: 'The Show', url: 'http://127.0.0.1:9/x.mkv', seasonNum: 2, episodeNum: 5 };

    expect(await resolveIntroLookupIds(info, null, { tvmazeImdb })).toEqual({ imdbId: 'tt1234567', season: 2, episode: 5 });
    tvmazeImdb.mockClear();
    expect((await resolveIntroLookupIds({ ...info, title: '' }, null, { tvmazeImdb })).imdbId).toBeNull();
    expect(tvmazeImdb).not.toHaveBeenCalled();
  });

  it.each([
    ['an addon episode reference', { type: 'series', stremioId: 'tt0000001:1:1' }, { metaId: 'tt7654321', season: 3, episode: 4 }, { imdbId: 'tt7654321', season: 3, episode: 4 }],
    ['the id in the media id and the numbers in the address', { type: 'series', mediaId: 'x_tt0903747_1', url: 'http://h/Show.S05E14.mkv' }, null, { imdbId: 'tt0903747', season: 5, episode: 14 }],
    ['an invalid given id', { type: 'series', imdbId: 'tt12', episodeInfo: 'S1 E3' }, null, { imdbId: null, season: 1, episode: 3 }],
  ])('reads %s', async (_name, info, ref, expected) => {
    expect(await resolveIntroLookupIds(info, ref, {})).toEqual(expected);
  });

  it('falls back to the library series, then its TMDB id', async () => {
    const getSeries = vi.fn(async () => ({ imdb_id: '', tmdb_id: 1399 }));
    const tmdbExternalImdb = vi.fn(async () => 'tt0944947');
    const ids = await resolveIntroLookupIds({ type: 'series', seriesId: 'src_series_5', seasonNum: 1, episodeNum: 1 }, null, { getSeries, tmdbExternalImdb });
    expect(ids.imdbId).toBe('tt0944947');
    expect(tmdbExternalImdb).toHaveBeenCalledWith('1399');
  });
});

describe('intro segment lookup', () => {
  it.each([
    ['a segment', { intro: { start_sec: 30, end_sec: 90 } }, { start: 30, end: 90 }],
    ['no intro', { intro: null }, null],
    ['half a segment', { intro: { start_sec: 30 } }, null],
    ['a failed answer', null, null],
  ])('answers %s', async (_name, answer, expected) => {
    const get = vi.fn(async () => answer);
    expect(await fetchIntroSegment('tt0903747', 5, 14, { get, base: () => 'http://intro.test' })).toEqual(expected);
    expect(get).toHaveBeenCalledWith('http://intro.test/segments?imdb_id=tt0903747&season=5&episode=14');
  });
});

describe('useSkipIntro', () => {
  let seek;
  beforeEach(() => {
    vi.useFakeTimers();
    seek = vi.fn();
    useSettingsStore.setState({ skipIntroTimerSeconds: 10, skipIntroAutoSkip: false });
  });
  afterEach(() => vi.useRealTimers());

  function mount(initial = {}, fetchSegment = vi.fn(async () => ({ start: 10, end: 60 }))) {
    const lookups = { readLocalLibrary: async () => [], tvmazeImdb: async () => 'tt1111111' };
    const hook = renderHook((props) => useSkipIntro({ seek, lookups, fetchSegment, playing: true, ...props }),
      { initialProps: { vodInfo: EPISODE, position: 0, ...initial } });
    return { ...hook, fetchSegment };
  }

  it('ignores a timer below 3 seconds and counts the button down until it hides', async () => {
    useSettingsStore.setState({ skipIntroTimerSeconds: 2 });
    const { result, rerender, fetchSegment } = mount();
    await flush();
    expect(fetchSegment).toHaveBeenCalledWith('tt1111111', 1, 2);
    rerender({ vodInfo: EPISODE, position: 12 });
    expect(result.current).toMatchObject({ showButton: true, countdown: 10 });
    act(() => { vi.advanceTimersByTime(3000); });
    expect(result.current.countdown).toBe(7);
    act(() => { vi.advanceTimersByTime(7000); });
    expect(result.current).toMatchObject({ showButton: false, countdown: 0 });
    rerender({ vodInfo: EPISODE, position: 20 });
    expect(result.current.showButton).toBe(false);
  });

  it('hides the button at the end of the intro while its countdown runs', async () => {
    const { result, rerender } = mount();
    await flush();
    rerender({ vodInfo: EPISODE, position: 12 });
    act(() => { vi.advanceTimersByTime(2000); });
    expect(result.current.showButton).toBe(true);
    rerender({ vodInfo: EPISODE, position: 61 });
    expect(result.current.showButton).toBe(false);
  });

  it('skips on its own once per item; seeking back into the intro does not jump again', async () => {
    useSettingsStore.setState({ skipIntroAutoSkip: true });
    const { result, rerender } = mount();
    await flush();
    rerender({ vodInfo: EPISODE, position: 11 });
    rerender({ vodInfo: EPISODE, position: 61 });
    rerender({ vodInfo: EPISODE, position: 15 });
    expect(seek.mock.calls).toEqual([[60]]);
    expect(result.current.showButton).toBe(false);

    const next = { ...EPISODE, mediaId: 's1_ep_10' };
    rerender({ vodInfo: next, position: 0 });
    await flush();
    rerender({ vodInfo: next, position: 11 });
    expect(seek.mock.calls).toEqual([[60], [60]]);
  });

  it('keeps the answer of a lookup made while playback stalled, and drops one for an item left behind', async () => {
    let answer;
    const { result, rerender, fetchSegment } = mount({ playing: true }, vi.fn(() => new Promise((resolve) => { answer = resolve; })));
    await flush();
    rerender({ vodInfo: EPISODE, position: 0, playing: false });
    rerender({ vodInfo: EPISODE, position: 0, playing: true });
    await act(async () => answer({ start: 10, end: 60 }));
    rerender({ vodInfo: EPISODE, position: 12, playing: true });
    expect(result.current.showButton).toBe(true);
    expect(fetchSegment).toHaveBeenCalledTimes(1);

    rerender({ vodInfo: { ...EPISODE, mediaId: 's1_ep_10' }, position: 0, playing: true });
    await flush();
    const answerForLeftItem = answer;
    rerender({ vodInfo: { ...EPISODE, mediaId: 's1_ep_11' }, position: 0, playing: true });
    await flush();
    await act(async () => answerForLeftItem({ start: 10, end: 60 }));
    rerender({ vodInfo: { ...EPISODE, mediaId: 's1_ep_11' }, position: 12, playing: true });
    expect(result.current.showButton).toBe(false);
  });

  it('jumps to the end when the button is pressed', async () => {
    const { result, rerender } = mount();
    await flush();
    rerender({ vodInfo: EPISODE, position: 12 });
    act(() => result.current.handleSkip());
    expect(seek).toHaveBeenCalledWith(60);
    expect(result.current.showButton).toBe(false);
  });
});
