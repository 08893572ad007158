import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  getPlaylistQueue, getPlaylistsStore, playlistItemToPlayRequest, useVodPlaybackQueueStore, useVodPlaylistProgressStore,
  useVodPlaylistsStore,
} from '../../vod/index.js';
import * as vodDoor from '../../vod/index.js';
import { createQueueDriver, queueForBar } from './queue.js';

// The VOD stores themselves; only the watch history's writes are replaced.
function setup(flags = {}) {
  localStorage.clear();
  useVodPlaylistsStore.setState({ playlists: [], randomizeHistory: {} });
  useVodPlaybackQueueStore.getState().stopPlayback();
  useVodPlaylistProgressStore.setState({ byItemId: {} });
  const playlist = getPlaylistsStore().createPlaylist('Weekend');
  Object.entries(flags).forEach(([name, value]) => useVodPlaylistsStore.setState((state) => ({
    playlists: state.playlists.map((entry) => ({ ...entry, [name]: value })),
  })));
  const items = getPlaylistsStore().addItemsToPlaylist(playlist.id, [
    { itemType: 'movie', mediaId: 'a', title: 'A', sourceId: 'src', directUrl: 'http://127.0.0.1:9/a.mkv' },
    { itemType: 'episode', mediaId: 'e2', seriesId: 's', seasonNum: 1, episodeNum: 2, title: 'B', sourceId: 'src', directUrl: 'http://127.0.0.1:9/b.mkv' },
    { itemType: 'movie', mediaId: 'c', title: 'No address', sourceId: 'src' },
  ]);
  getPlaylistQueue().startPlayback(playlist.id, playlist.name, items, 0);
  const play = vi.fn(async () => true);
  const toast = vi.fn();
  const recordEpisodeWatch = vi.fn(async () => {});
  return { playlist, items, play, toast, recordEpisodeWatch };
}

function driverFor(context) {
  const vod = { ...vodDoor, markPlaylistItemStarted: vi.fn(async () => {}) };
  const driver = createQueueDriver({
    vod, play: context.play, toast: context.toast, recordEpisodeWatch: context.recordEpisodeWatch, t: (key, options) => `${key}:${options.title}`,
  });
  return { driver, vod };
}

const playlistTitles = () => getPlaylistsStore().playlists[0].items.map((item) => item.title);
const playedUrls = (play) => play.mock.calls.map(([request]) => request.url);

beforeEach(() => localStorage.clear());

describe('the queue at the end of an item', () => {
  it.each([
    ['moves on to the next item', {}, ['A', 'B', 'No address'], ['http://127.0.0.1:9/b.mkv'], 1],
    ['removes a watched item and plays the next', { removeAfterWatching: true }, ['B', 'No address'], ['http://127.0.0.1:9/b.mkv'], 0],
    ['stays without auto-play', { autoplayNext: false }, ['A', 'B', 'No address'], [], 0],
    ['removes without auto-play and leaves nothing current', { removeAfterWatching: true, autoplayNext: false }, ['B', 'No address'], [], -1],
  ])('%s', async (_name, flags, titles, played, index) => {
    const context = setup(flags);
    const { driver, vod } = driverFor(context);
    expect(await driver.itemEnded({ type: 'movie', mediaId: 'a', url: 'http://127.0.0.1:9/a.mkv' }, 0.5, 5400)).toBe(true);
    expect(playlistTitles()).toEqual(titles);
    expect(playedUrls(context.play)).toEqual(played);
    expect(getPlaylistQueue().currentIndex).toBe(index);
    expect(context.toast.mock.calls).toEqual(flags.removeAfterWatching ? [['player:removedFromPlaylist:A']] : []);
    expect(vod.markPlaylistItemStarted.mock.calls.map(([item]) => item.title)).toEqual(played.length ? ['B'] : []);
    // An end reported at 1 s or less counts as watched to the end.
    expect(useVodPlaylistProgressStore.getState().byItemId[context.items[0].id]).toMatchObject({ progressSeconds: 5400, completed: true });
  });

  it('records a finished episode with its length and stops before an item without an address', async () => {
    const context = setup();
    const { driver } = driverFor(context);
    getPlaylistQueue().setCurrentIndex(1);
    const request = playlistItemToPlayRequest(context.items[1]);
    expect(await driver.itemEnded(request, 2650, 2700)).toBe(true);
    expect(context.recordEpisodeWatch).toHaveBeenCalledWith('e2', 's', 'src', 1, 2, undefined, 2700, 2700);
    expect(getPlaylistQueue().currentIndex).toBe(2);
    expect(context.play).not.toHaveBeenCalled();
  });

  it('stops the queue when something else ended, and leaves the rest to the router', async () => {
    const context = setup();
    const { driver } = driverFor(context);
    expect(await driver.itemEnded({ type: 'movie', mediaId: 'other' }, 90, 100)).toBe(false);
    expect(getPlaylistQueue()).toMatchObject({ activePlaylistId: null, items: [], currentIndex: -1 });
    expect(await driver.itemEnded({ type: 'movie', mediaId: 'a' }, 90, 100)).toBe(false);
  });
});

describe('the queue from the player', () => {
  it('jumps to a picked entry with an address and steps with previous and next', async () => {
    const context = setup();
    const { driver } = driverFor(context);
    expect(await driver.playQueueItem(2)).toBe(false);
    expect(getPlaylistQueue().currentIndex).toBe(0);
    expect(await driver.playQueueItem(1)).toBe(true);
    expect(await driver.step(-1)).toBe(true);
    expect(await driver.step(-1)).toBe(false);
    expect(playedUrls(context.play)).toEqual(['http://127.0.0.1:9/b.mkv', 'http://127.0.0.1:9/a.mkv']);
  });

  it('shows the bar the playing address on the current entry only while it is what plays', () => {
    const { items } = setup();
    const queue = getPlaylistQueue();
    const playing = { type: 'movie', mediaId: 'a', url: 'http://127.0.0.1:9/resolved-a.mkv' };
    expect(queueForBar(queue, playing).items.map((item) => item.url))
      .toEqual(['http://127.0.0.1:9/resolved-a.mkv', items[1].directUrl, null]);
    expect(queueForBar(queue, { ...playing, mediaId: 'z' }).items[0].url).toBeNull();
    getPlaylistQueue().stopPlayback();
    expect(queueForBar(getPlaylistQueue(), playing)).toBeNull();
  });
});
