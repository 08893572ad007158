import { describe, expect, it } from 'vitest';
import { openAccess, rows } from '../../library/access/testing.js';
import {
  isPlaylistItemHidden, isSameQueueItem, lastWatchedPlaylistItem, markPlaylistItemStarted, mergePlaylistProgress,
  playlistItemToPlayRequest, recordQueueProgress, sortPlaylistsByLastWatched,
} from './playlistItems.js';
import { createPlaybackQueueStore } from './queueStore.js';
import { createPlaylistProgressStore } from './progressStore.js';

const movie = { id: 'p_m', itemType: 'movie', mediaId: 'm1', title: 'Film', sourceId: 'src', directUrl: 'http://127.0.0.1:9/m1.mkv', poster: 'p.jpg' };
const episode = {
  id: 'p_e', itemType: 'episode', mediaId: 'e7', seriesId: 's1', seriesTitle: 'Show', seasonNum: 2, episodeNum: 3, episodeTitle: 'Rain',
  title: 'Show - S02E03: Rain', sourceId: 'src', directUrl: 'http://127.0.0.1:9/e7.mkv', duration: 45 * 60,
};

describe('the item that plays', () => {
  it.each([
    ['a movie by its media id', { mediaId: 'm1' }, movie, true],
    ['a movie without a media id', { mediaId: '' }, { ...movie, mediaId: '' }, false],
    ['an episode by its episode id', { episodeId: 'e7' }, episode, true],
    ['an episode by series, season and number', { seriesId: 's1', seasonNum: '2', episodeNum: 3 }, episode, true],
    ['another episode of the series', { seriesId: 's1', seasonNum: 2, episodeNum: 4 }, episode, false],
    ['nothing playing', null, movie, false],
  ])('%s', (_name, playing, item, expected) => {
    expect(isSameQueueItem(playing, item)).toBe(expected);
  });

  it('becomes the player\'s request', () => {
    expect(playlistItemToPlayRequest(episode)).toEqual({
      url: episode.directUrl, title: episode.title, type: 'series', source_id: 'src', mediaId: 's1_ep_e7', seriesId: 's1',
      seasonNum: 2, episodeNum: 3, episodeId: 'e7', episodeInfo: 'S2 E3 · Rain', backdropUrl: undefined, posterUrl: undefined,
    });
    expect(playlistItemToPlayRequest({ ...movie, directUrl: undefined })).toMatchObject({ url: '', type: 'movie', mediaId: 'm1', posterUrl: 'p.jpg' });
    expect(playlistItemToPlayRequest({ ...episode, seasonNum: null, episodeTitle: '' }).episodeInfo).toBe('S0 E3');
  });
});

describe('queue progress', () => {
  function playing(items = [movie, episode], index = 0) {
    const queue = createPlaybackQueueStore();
    const progress = createPlaylistProgressStore({ storage: window.localStorage });
    queue.getState().startPlayback('pl', 'P', items, index);
    const record = (request, at, total) => recordQueueProgress(request, at, total, {
      queue: queue.getState(), progress: progress.getState(), now: 99,
    });
    return { queue, progress, record };
  }

  it('is stored for the current item only, floored, completed from 90 %', () => {
    const { progress, record } = playing([movie, episode], 1);
    expect(record({ episodeId: 'e7' }, 2430.7, 2700.2)).toBe(true);
    expect(progress.getState().byItemId.p_e).toEqual({ progressSeconds: 2430, totalDuration: 2700, completed: true, watchedAt: 99 });
    expect(record({ mediaId: 'm1' }, 10, 100)).toBe(false);
    expect(record({ episodeId: 'e7' }, 0, 100)).toBe(false);
  });

  it('needs an active playlist with a current item', () => {
    const { queue, record } = playing();
    queue.getState().removeItem(0);
    expect(record({ mediaId: 'm1' }, 10, 100)).toBe(false);
  });

  it('merges the histories with the playlist progress', () => {
    const local = { id: 'p_l', itemType: 'movie', mediaId: 'local_1' };
    const merged = mergePlaylistProgress(
      [movie, episode, local],
      { e7: { progress_seconds: 100, total_duration: 2700, completed: true, watched_at: 5 } },
      { m1: { progress_seconds: 450, total_duration: 500, watched_at: 6 } },
      { p_l: { progressSeconds: 30, totalDuration: 0, completed: false, watchedAt: 7 }, p_m: { progressSeconds: 1, totalDuration: 2 } },
    );
    expect(merged).toEqual({
      p_e: { progressSeconds: 100, totalDuration: 2700, completed: true, percent: (100 / 2700) * 100, watchedAt: 5 },
      p_m: { progressSeconds: 450, totalDuration: 500, completed: true, percent: 90, watchedAt: 6 },
      p_l: { progressSeconds: 30, totalDuration: 0, completed: false, percent: 0, watchedAt: 7 },
    });
  });

  it('orders playlists by the item watched last, never-watched ones after in their order', () => {
    const progress = { a1: { watchedAt: 5 }, b1: { watchedAt: 9 }, b2: { watchedAt: 2 } };
    const lists = [
      { id: 'none1', items: [{ id: 'x' }] }, { id: 'a', items: [{ id: 'a1' }] }, { id: 'none2', items: [] }, { id: 'b', items: [{ id: 'b2' }, { id: 'b1' }] },
    ];
    expect(sortPlaylistsByLastWatched(lists, progress).map((playlist) => playlist.id)).toEqual(['b', 'a', 'none1', 'none2']);
    expect(lastWatchedPlaylistItem(lists[3].items, progress).id).toBe('b1');
    expect(lastWatchedPlaylistItem(lists[0].items, progress)).toBeNull();
  });
});

describe('hidden items', () => {
  const localItem = { itemType: 'movie', mediaId: 'local_3', sourceId: 'local' };
  it.each([
    ['an item of an enabled source', movie, new Set(['src']), null, false],
    ['an item of a disabled source', movie, ['other'], null, true],
    ['while the enabled sources are unknown', movie, null, null, false],
    ['an item without a source', { ...movie, sourceId: undefined }, [], null, false],
    ['a local item marked unavailable', { ...localItem, unavailable: true }, [], null, true],
    ['a local item whose entry is unavailable', localItem, [], [{ id: '3', type: 'movie', unavailable: true }], true],
    ['a local item while the library is unknown', localItem, [], null, false],
  ])('%s', (_name, item, enabled, entries, hidden) => {
    expect(isPlaylistItemHidden(item, enabled, entries)).toBe(hidden);
  });
});

describe('the start of an item in the watch history', () => {
  it('records a movie', async () => {
    const { access, file } = await openAccess();
    await markPlaylistItemStarted(movie, { history: access });
    expect(rows(file, 'SELECT media_id, media_type, source_id, title, poster_url FROM vod_history')).toEqual([
      { media_id: 'm1', media_type: 'movie', source_id: 'src', title: 'Film', poster_url: 'p.jpg' },
    ]);
  });

  it('resumes a 200 s episode of 45 minutes as 200 of 2700 s: not finished, the series stays on it', async () => {
    const { access, file } = await openAccess();
    await access.recordEpisodeWatch('e7', 's1', 'src', 2, 3, 'Rain', 200, 0);
    await markPlaylistItemStarted(episode, { history: access });
    expect(rows(file, 'SELECT progress_seconds, total_duration, completed FROM episode_history')).toEqual([
      { progress_seconds: 200, total_duration: 2700, completed: 0 },
    ]);
    expect(rows(file, "SELECT season_num, episode_num, episode_title FROM vod_history WHERE media_id = 's1'")).toEqual([
      { season_num: 2, episode_num: 3, episode_title: 'Rain' },
    ]);
  });

  it.each([
    ['a finished episode', 2600, 2700, 0],
    ['a few seconds in', 8, 2700, 0],
  ])('starts %s from the beginning', async (_name, progress, total, resume) => {
    const { access, file } = await openAccess();
    await access.recordEpisodeWatch('e7', 's1', 'src', 2, 3, 'Rain', progress, total);
    await markPlaylistItemStarted({ ...episode, episodeTitle: undefined }, { history: access, episodeLabel: (n) => `Ep ${n}` });
    expect(rows(file, 'SELECT progress_seconds FROM episode_history')).toEqual([{ progress_seconds: resume }]);
    expect(rows(file, "SELECT episode_title FROM vod_history WHERE media_id = 's1'")).toEqual([{ episode_title: 'Ep 3' }]);
  });
});
