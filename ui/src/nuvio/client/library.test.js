import { describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import {
  createNuvioLibrary, cursorKey, entriesKey, episodeProgressOf, initializedKey, mergeProgressDelta,
} from './library.js';

function memory(entries = {}) {
  const map = new Map(Object.entries(entries));
  return { getItem: (key) => map.get(key) ?? null, setItem: (key, value) => map.set(key, String(value)), removeItem: (key) => map.delete(key) };
}

const entry = (id, extra = {}) => ({
  content_id: id, content_type: 'movie', video_id: id, season: null, episode: null, position: 10, duration: 100,
  last_watched: 1, progress_key: id, ...extra,
});
const episode = (season, number, extra = {}) => entry('tt9', {
  content_type: 'series', video_id: `tt9:${season}:${number}`, season, episode: number, progress_key: `tt9_s${season}e${number}`, ...extra,
});

const SERIES = {
  name: 'Show', poster: 'p.jpg', background: 'b.jpg',
  videos: [
    { id: 'tt9:1:1', season: 1, episode: 1, title: 'Pilot' },
    { id: 'tt9:1:2', season: 1, episode: 2, title: 'Second', thumbnail: 't2.jpg' },
    { id: 'tt9:2:1', season: 2, episode: 1, title: 'Return' },
  ],
};

function setup({ storage = memory(), api: overrides = {}, fetchMeta = async () => SERIES, now = () => 100_000 } = {}) {
  const auth = create(() => ({ token: 'a1', activeProfile: { profile_index: 1 } }));
  const api = {
    pullLibrary: vi.fn(async () => []),
    pushLibrary: vi.fn(async () => ({})),
    progressCursor: vi.fn(async () => 7),
    pullProgress: vi.fn(async () => [entry('tt1')]),
    progressDelta: vi.fn(async () => []),
    ...overrides,
  };
  const later = vi.fn(() => () => {});
  const { library, continueWatching } = createNuvioLibrary({ auth, api, storage, fetchMeta, now, later });
  return { auth, api, library, continueWatching, storage, later };
}

describe('the continue-watching row', () => {
  it('merges delta events by progress key, a "delete" removing its entry', () => {
    const merged = mergeProgressDelta([entry('tt1'), entry('tt2')], [
      { ...entry('tt1'), operation: 'delete', event_id: 8 },
      { ...entry('tt3', { position: 50 }), operation: 'upsert', event_id: 9 },
      { ...entry('tt2', { position: 70 }), event_id: 10 },
    ]);
    expect(merged.map((item) => [item.progress_key, item.position])).toEqual([['tt2', 70], ['tt3', 50]]);
    expect(Object.keys(merged[0])).toHaveLength(9);
  });

  it('pulls everything once, then only the events after the stored cursor', async () => {
    let time = 100_000;
    const { api, continueWatching, storage } = setup({
      now: () => time,
      api: { progressDelta: vi.fn(async () => [{ ...entry('tt1'), operation: 'delete', event_id: 12 }, { ...entry('tt2'), event_id: 11 }]) },
    });
    await continueWatching.getState().refreshContinueWatching(true);
    expect(api.pullProgress).toHaveBeenCalledWith('a1', 1, 100);
    expect([storage.getItem(cursorKey(1)), storage.getItem(initializedKey(1))]).toEqual(['7', 'true']);

    time += 6_000;
    await continueWatching.getState().refreshContinueWatching(true);
    expect(api.progressDelta).toHaveBeenCalledWith('a1', 1, 7, 900);
    expect(storage.getItem(cursorKey(1))).toBe('12');
    expect(JSON.parse(storage.getItem(entriesKey(1))).map((item) => item.progress_key)).toEqual(['tt2']);
    expect(api.pullProgress).toHaveBeenCalledTimes(1);

    // A forced call within 5 s of the last start is dropped.
    time += 1_000;
    await continueWatching.getState().refreshContinueWatching(true);
    expect(api.progressDelta).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the next episode marked up next', [episode(1, 1, { position: 95, last_watched: 5 }), episode(1, 2, { position: 99, last_watched: 6 })],
      [{ video_id: 'tt9:2:1', season: 2, episode: 1, position: 0, upNext: true, episodeTitle: 'Return', thumbnail: 'b.jpg' }]],
    ['its newest unfinished episode', [episode(1, 1, { position: 95, last_watched: 5 }), episode(1, 2, { position: 20, last_watched: 4 })],
      [{ video_id: 'tt9:1:2', position: 20, upNext: false, episodeTitle: 'Second', thumbnail: 't2.jpg' }]],
    ['nothing after the last episode', [episode(2, 1, { position: 99 })], []],
  ])('shows for a series %s', async (_case, progress, expected) => {
    const { continueWatching } = setup({ api: { pullProgress: vi.fn(async () => progress) } });
    await continueWatching.getState().refreshContinueWatching(true);
    const { items } = continueWatching.getState();
    expect(items).toHaveLength(expected.length);
    expected.forEach((want, i) => expect(items[i]).toMatchObject({ name: 'Show', ...want }));
  });

  it('keeps a title without meta as a placeholder and tries again later, at most three times', async () => {
    const { continueWatching, later } = setup({ fetchMeta: async () => null });
    await continueWatching.getState().refreshContinueWatching(true);
    expect(continueWatching.getState().items[0].name).toBe('Content ID: tt1');
    for (let attempt = 1; attempt <= 4; attempt += 1) {
      const retry = later.mock.calls.at(-1)?.[0];
      if (retry) await retry();
    }
    expect(later).toHaveBeenCalledTimes(3);
    expect(later.mock.calls[0][1]).toBe(8000);
  });
});

describe('the Nuvio library', () => {
  it('pulls once per profile and puts a new title first, not twice', async () => {
    const { api, library } = setup({ api: { pullLibrary: vi.fn(async () => [{ content_id: 'tt1' }]) } });
    await library.getState().addToLibrary({ id: 'tt2', type: 'tv', name: 'Two', poster: 'p' });
    await library.getState().addToLibrary({ id: 'tt2', type: 'tv', name: 'Two' });
    expect(api.pullLibrary).toHaveBeenCalledTimes(1);
    expect(api.pushLibrary).toHaveBeenCalledTimes(1);
    const [, , items] = api.pushLibrary.mock.calls[0];
    expect(items.map((item) => item.content_id)).toEqual(['tt2', 'tt1']);
    expect(items[0]).toMatchObject({ content_type: 'series', poster_shape: 'POSTER', added_at: 100_000, genres: [] });
  });

  it('reads episode fractions clamped, finished from 0.92', () => {
    const progress = episodeProgressOf([
      episode(1, 1, { position: 92 }), episode(1, 2, { position: 150 }), episode(1, 3, { duration: 0 }), entry('other'),
    ], 'tt9');
    expect([...progress].map(([id, value]) => [id, value.fraction, value.finished])).toEqual([
      ['tt9:1:1', 0.92, true], ['tt9:1:2', 1, true], ['tt9:1:3', 0, false],
    ]);
  });
});
