import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPlaybackTracking, imdbIdOf } from './tracking.js';

const episode = {
  source_id: 'stremio', type: 'series', mediaId: 'tt1_ep_v2', stremioId: 'tt1', episodeId: 'v2', seriesId: 'tt1',
  seasonNum: 1, episodeNum: 2, title: 'Show', nextEpisode: { id: 'v3', season: 1, episode: 3 },
};

function setup({ account = null } = {}) {
  const scrobbler = {
    startScrobble: vi.fn(async () => {}), updateScrobble: vi.fn(async () => {}), pauseScrobble: vi.fn(async () => {}),
    stopScrobble: vi.fn(async () => {}), updateActiveMediaIds: vi.fn(async () => {}),
  };
  const seams = {
    scrobbler,
    stremioWatch: { updateEpisodeProgress: vi.fn(async () => {}), updateMovieProgress: vi.fn(async () => {}) },
    getStremioAccount: () => account,
  };
  const recordEpisodeWatch = vi.fn(async () => {});
  const tracking = createPlaybackTracking({ seams, recordEpisodeWatch });
  return { tracking, seams, scrobbler, recordEpisodeWatch };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('addon progress', () => {
  it('is saved at once and every 10 s while the item plays, and no more after it changed', async () => {
    const account = { authKey: 'a', syncProgress: true, syncPlaybackProgress: vi.fn(async () => {}) };
    const { tracking, seams, recordEpisodeWatch } = setup({ account });
    tracking.update({ item: episode, playing: true, position: 50.4, duration: 100 });
    await vi.advanceTimersByTimeAsync(0);
    expect(seams.stremioWatch.updateEpisodeProgress).toHaveBeenCalledWith('tt1', 'v2', 0.504, 1, 2, 'v3', 1, 3);
    expect(recordEpisodeWatch).toHaveBeenCalledWith('v2', 'tt1', 'stremio', 1, 2, undefined, 50, 100);
    expect(account.syncPlaybackProgress).toHaveBeenCalledWith('tt1', 'v2', 50, 100, 'series', 'Show', undefined);
    tracking.update({ item: episode, playing: true, position: 60, duration: 100 });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(seams.stremioWatch.updateEpisodeProgress).toHaveBeenCalledTimes(3);
    tracking.update({ item: { source_id: 'src', type: 'movie', url: 'u' }, playing: true, position: 1, duration: 100 });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(seams.stremioWatch.updateEpisodeProgress).toHaveBeenCalledTimes(3);
  });

  it('of a Nuvio episode goes to the history only', async () => {
    const { tracking, seams, recordEpisodeWatch } = setup();
    tracking.update({ item: { ...episode, source_id: 'nuvio' }, playing: true, position: 10, duration: 100 });
    await vi.advanceTimersByTimeAsync(0);
    expect(seams.stremioWatch.updateEpisodeProgress).not.toHaveBeenCalled();
    expect(recordEpisodeWatch).toHaveBeenCalledTimes(1);
  });
});

describe('scrobbling', () => {
  const movie = { source_id: 'src', type: 'movie', mediaId: 'm_tt0111161', title: 'Film', year: '1994', url: 'u' };

  it('starts with the ids found, updates every 30 s and stops at the end', async () => {
    const { tracking, scrobbler } = setup();
    tracking.update({ item: movie, playing: true, position: 10, duration: 100 });
    await vi.advanceTimersByTimeAsync(0);
    expect(scrobbler.startScrobble).toHaveBeenCalledWith(expect.objectContaining({
      title: 'Film', imdbId: 'tt0111161', type: 'movie', progressPercent: 10,
    }));
    tracking.update({ item: movie, playing: true, position: 40, duration: 100 });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(scrobbler.updateScrobble).toHaveBeenCalledWith(40);
    tracking.update({ item: { ...movie, tmdbId: 278 }, playing: true, position: 41, duration: 100 });
    await vi.advanceTimersByTimeAsync(0);
    expect(scrobbler.updateActiveMediaIds).toHaveBeenCalledWith('tt0111161', 278);
    expect(scrobbler.startScrobble).toHaveBeenCalledTimes(1);
    tracking.update({ item: movie, playing: false, position: 96, duration: 100 });
    await vi.advanceTimersByTimeAsync(0);
    expect(scrobbler.stopScrobble).toHaveBeenCalledWith(96);
  });

  it.each([
    ['pauses when stopped half way', { playing: false, position: 50, duration: 100 }, 'pauseScrobble'],
    ['stops when nothing plays any more', null, 'stopScrobble'],
  ])('%s', async (_, next, expected) => {
    const { tracking, scrobbler } = setup();
    tracking.update({ item: movie, playing: true, position: 10, duration: 100 });
    await vi.advanceTimersByTimeAsync(0);
    tracking.update(next ? { item: movie, ...next } : { item: null, playing: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(scrobbler[expected]).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a recording', { type: 'recording', source_id: 'dvr', url: 'r' }],
    ['a trailer', { type: 'movie', source_id: 'trailer', url: 't' }],
  ])('never scrobbles %s', async (_, item) => {
    const { tracking, scrobbler } = setup();
    tracking.update({ item, playing: true, position: 10, duration: 100 });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(scrobbler.startScrobble).not.toHaveBeenCalled();
  });

  it.each([
    [{ imdbId: 'tt1234567' }, 'tt1234567'],
    [{ imdbId: 'tt12', mediaId: 'x_tt7654321_ep_2' }, 'tt7654321'],
    [{ seriesId: 'tt12345678' }, 'tt12345678'],
    [{ mediaId: 'plain' }, null],
  ])('the IMDb id of %j is %j', (item, expected) => {
    expect(imdbIdOf(item)).toBe(expected);
  });
});
