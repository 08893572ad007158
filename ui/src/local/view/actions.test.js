import { describe, expect, it, vi } from 'vitest';
import { setEntryWatched } from './actions.js';

function fakeServices() {
  return {
    history: {
      recordVodWatch: vi.fn(async () => {}),
      updateVodWatchProgress: vi.fn(async () => {}),
      clearVodWatchHistory: vi.fn(async () => {}),
      recordEpisodeWatch: vi.fn(async () => {}),
      deleteEpisodeHistory: vi.fn(async () => {}),
    },
    scrobbleWatched: vi.fn(async () => {}),
  };
}

describe('setEntryWatched', () => {
  it.each([
    ['without a runtime', { id: 'a', type: 'movie', title: 'Home' }, 3600, false],
    ['with a runtime and an id', { id: 'b', type: 'movie', title: 'Heat', runtime: 170, tmdbId: 949, year: 1995 }, 10200, true],
  ])('records a movie %s at full progress', async (_, entry, seconds, scrobbled) => {
    const services = fakeServices();
    await setEntryWatched(services, entry, true);
    expect(services.history.recordVodWatch).toHaveBeenCalledWith(`local_${entry.id}`, 'movie', 'local', entry.title, null);
    expect(services.history.updateVodWatchProgress).toHaveBeenCalledWith(`local_${entry.id}`, 'movie', seconds, seconds, 'local', entry.title, null);
    expect(services.scrobbleWatched.mock.calls.length > 0).toBe(scrobbled);
  });

  it('records an episode under its show and season, defaults filled in', async () => {
    const services = fakeServices();
    await setEntryWatched(services, { id: 'e', type: 'show', title: 'The Office', imdbId: 'tt0386676' }, true);
    expect(services.history.recordEpisodeWatch).toHaveBeenCalledWith('e', 'local_tt0386676', 'local', 1, 1, 'The Office', 1800, 1800);
    expect(services.scrobbleWatched).toHaveBeenCalledWith(expect.objectContaining({ type: 'series', season: 1, episode: 1, percent: 100 }));
  });

  it('deletes the row of the entry when unwatched', async () => {
    const services = fakeServices();
    await setEntryWatched(services, { id: 'a', type: 'movie' }, false);
    await setEntryWatched(services, { id: 'e', type: 'show' }, false);
    expect(services.history.clearVodWatchHistory).toHaveBeenCalledWith('local_a', 'movie');
    expect(services.history.deleteEpisodeHistory).toHaveBeenCalledWith('e');
  });
});
