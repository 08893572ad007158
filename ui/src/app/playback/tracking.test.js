// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPlaybackTracking } from './tracking.js';

const episode = {
  source_id: 'stremio', type: 'series', mediaId: 'tt1_ep_v2', stremioId: 'tt1', episodeId: 'v2', seriesId: 'tt1',
  seasonNum: 1, episodeNum: 2, title: 'Show', nextEpisode: { id: 'v3', season: 1, episode: 3 },
};

function setup(account = null) {
  const recordEpisodeWatch = vi.fn(async () => {});
  const watch = { updateEpisodeProgress: vi.fn(), updateMovieProgress: vi.fn() };
  const tracking = createPlaybackTracking({ recordEpisodeWatch, stremio: { watch, account: () => account } });
  return { tracking, recordEpisodeWatch, watch };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('addon progress', () => {
  it('is saved at once and every 10 s while the episode plays, and no more after it changed', async () => {
    const { tracking, recordEpisodeWatch } = setup();
    tracking.update({ item: episode, playing: true, position: 50.4, duration: 100 });
    await vi.advanceTimersByTimeAsync(0);
    expect(recordEpisodeWatch).toHaveBeenCalledWith('v2', 'tt1', 'stremio', 1, 2, undefined, 50, 100);
    tracking.update({ item: episode, playing: true, position: 60, duration: 100 });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(recordEpisodeWatch).toHaveBeenCalledTimes(3);
    expect(recordEpisodeWatch.mock.calls.at(-1).slice(6)).toEqual([60, 100]);
    tracking.update({ item: { source_id: 'src', type: 'movie', url: 'u' }, playing: true, position: 1, duration: 100 });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(recordEpisodeWatch).toHaveBeenCalledTimes(3);
  });

  it.each([
    ['a Nuvio episode', { ...episode, source_id: 'nuvio' }, 1],
    ['a Stremio movie', { source_id: 'stremio', type: 'movie', mediaId: 'tt9', stremioId: 'tt9' }, 0],
    ['a paused episode', episode, 0, false],
  ])('of %s goes to the history %i times', async (_, item, times, playing = true) => {
    const { tracking, recordEpisodeWatch } = setup();
    tracking.update({ item, playing, position: 10, duration: 100 });
    await vi.advanceTimersByTimeAsync(0);
    expect(recordEpisodeWatch).toHaveBeenCalledTimes(times);
  });

  it.each([
    ['signed in with progress sync', { authKey: 'k', syncProgress: true }, 1],
    ['with progress sync off', { authKey: 'k', syncProgress: false }, 0],
    ['signed out', { authKey: null, syncProgress: true }, 0],
  ])('of Stremio goes to the watch history, and to the account %s', async (_, state, reports) => {
    const account = { ...state, syncPlaybackProgress: vi.fn(async () => {}) };
    const { tracking, watch } = setup(account);
    tracking.update({ item: episode, playing: true, position: 95, duration: 100 });
    await vi.advanceTimersByTimeAsync(0);
    expect(watch.updateEpisodeProgress).toHaveBeenCalledWith('tt1', 'v2', 0.95, 1, 2, 'v3', 1, 3);
    expect(account.syncPlaybackProgress.mock.calls).toEqual(
      reports ? [['tt1', 'v2', 95, 100, 'series', 'Show', undefined]] : [],
    );
    tracking.update({ item: { source_id: 'stremio', type: 'movie', mediaId: 'tt9', stremioId: 'tt9', title: 'Film' }, playing: true, position: 30, duration: 120 });
    await vi.advanceTimersByTimeAsync(0);
    expect(watch.updateMovieProgress).toHaveBeenCalledWith('tt9', 0.25);
    expect(account.syncPlaybackProgress).toHaveBeenCalledTimes(reports * 2);
  });

  it('of Nuvio leaves the Stremio watch history alone', async () => {
    const { tracking, watch } = setup();
    tracking.update({ item: { ...episode, source_id: 'nuvio' }, playing: true, position: 10, duration: 100 });
    await vi.advanceTimersByTimeAsync(0);
    expect(watch.updateEpisodeProgress).not.toHaveBeenCalled();
  });
});
