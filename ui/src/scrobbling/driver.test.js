import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UPDATE_INTERVAL_MS, activeMediaOf, createScrobbleDriver } from './driver.js';

function recorder() {
  const calls = [];
  let active = null;
  return {
    calls,
    activeMedia: () => active,
    startScrobble: (media) => { active = media; calls.push(['start', media.progressPercent]); },
    updateActiveMediaIds: (imdb, tmdb) => calls.push(['ids', imdb, tmdb]),
    updateScrobble: (percent) => calls.push(['update', percent]),
    pauseScrobble: () => calls.push(['pause']),
    stopScrobble: (percent) => { active = null; calls.push(['stop', percent]); },
  };
}

const MOVIE = { source_id: 'stremio', mediaId: 'tt0113277', title: 'Heat', year: 1995, type: 'movie' };
const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('scrobble driver', () => {
  it('starts, updates every 30 s, pauses, and stops on close', async () => {
    const scrobbler = recorder();
    const driver = createScrobbleDriver({ scrobbler });
    driver.update({ item: MOVIE, playing: true, position: 0, duration: 1000 });
    driver.update({ item: MOVIE, playing: true, position: 300, duration: 1000 });
    await vi.advanceTimersByTimeAsync(UPDATE_INTERVAL_MS);
    driver.update({ item: MOVIE, playing: false, position: 400, duration: 1000 });
    await vi.advanceTimersByTimeAsync(UPDATE_INTERVAL_MS * 3);
    driver.update({ item: null, playing: false });
    await flush();
    expect(scrobbler.calls).toEqual([['start', 0], ['update', 30], ['pause'], ['stop', 40]]);
  });

  it.each([
    ['at 90 %', 900, 1000],
    ['within 5 s of the end', 96, 100],
  ])('a pause %s is a stop, and closing then sends nothing more', async (_name, position, duration) => {
    const scrobbler = recorder();
    const driver = createScrobbleDriver({ scrobbler });
    driver.update({ item: MOVIE, playing: true, position: 0, duration });
    driver.update({ item: MOVIE, playing: false, position, duration });
    driver.dispose();
    await flush();
    expect(scrobbler.calls.map(([name]) => name)).toEqual(['start', 'stop']);
  });

  it('another title stops the first and starts the second; trailers and recordings are left alone', async () => {
    const scrobbler = recorder();
    const driver = createScrobbleDriver({ scrobbler });
    driver.update({ item: MOVIE, playing: true, position: 10, duration: 100 });
    driver.update({ item: { ...MOVIE, source_id: 'trailer', mediaId: 'trailer-1' }, playing: true, position: 0, duration: 100 });
    driver.update({ item: { source_id: 'local', mediaId: 'recording_5', title: 'News' }, playing: true, position: 0, duration: 100 });
    driver.update({ item: { ...MOVIE, mediaId: 'tt0000002', title: 'Ronin' }, playing: true, position: 0, duration: 100 });
    await flush();
    expect(scrobbler.calls).toEqual([['start', 10], ['stop', 10], ['start', 0]]);
  });

  it('fills in the ids found after the start, once', async () => {
    const scrobbler = recorder();
    const driver = createScrobbleDriver({ scrobbler });
    const plain = { source_id: 'local', mediaId: 'file-1', title: 'Heat', type: 'movie' };
    driver.update({ item: plain, playing: true, position: 0, duration: 100 });
    driver.update({ item: { ...plain, imdbId: 'tt0113277', tmdbId: '949' }, playing: true, position: 1, duration: 100 });
    driver.update({ item: { ...plain, imdbId: 'tt0113277', tmdbId: '949' }, playing: true, position: 2, duration: 100 });
    await flush();
    expect(scrobbler.calls).toEqual([['start', 0], ['ids', 'tt0113277', 949]]);
  });

  it.each([
    ['a series episode', { type: 'series', title: 'Pilot', seriesName: 'The Wire', seriesId: 'tt0306414', seasonNum: 1, episodeNum: 2, source_id: 'stremio' },
      { title: 'The Wire', type: 'series', imdbId: 'tt0306414', season: 1, episode: 2 }],
    ['a title-less movie with a text TMDB id', { source_id: 'jellyfin', tmdbId: 'tmdb:603' },
      { title: 'Unknown Video', type: 'movie', tmdbId: 603, sourceId: 'jellyfin' }],
  ])('builds the media of %s', (_name, item, expected) => {
    expect(activeMediaOf(item)).toMatchObject(expected);
  });
});
