import { beforeEach, describe, expect, it } from 'vitest';
import { progressSinks, registerProgressSink } from '../../player/progressSinks.js';
import {
  getPlaylistQueue, getPlaylistsStore, playlistQueueSink, startPlaylist, useVodPlaylistProgressStore, useVodPlaylistsStore,
} from './index.js';
import { playlistItemToPlayRequest } from './playlistItems.js';

// The page's own store instances; the library is not open here, so refreshes leave items as they are.
let playlist;
let items;
beforeEach(() => {
  localStorage.clear();
  useVodPlaylistsStore.setState({ playlists: [], randomizeHistory: {} });
  useVodPlaylistProgressStore.setState({ byItemId: {} });
  getPlaylistQueue().stopPlayback();
  playlist = getPlaylistsStore().createPlaylist('Mixed');
  items = getPlaylistsStore().addItemsToPlaylist(playlist.id, [
    { itemType: 'movie', mediaId: 'm1', title: 'Off', sourceId: 'disabled', directUrl: 'http://127.0.0.1:9/m1.mkv' },
    { itemType: 'episode', mediaId: 'e1', seriesId: 's1', seasonNum: 1, episodeNum: 1, title: 'E1', sourceId: 'src', directUrl: 'http://127.0.0.1:9/e1.mkv' },
    { itemType: 'movie', mediaId: 'm2', title: 'On', sourceId: 'src', directUrl: 'http://127.0.0.1:9/m2.mkv' },
  ]);
});

describe('starting a playlist', () => {
  it('a playlist made without a name takes the translated default', () => {
    expect(getPlaylistsStore().createPlaylist(' ').name).toBe('My Playlist');
  });


  it('leaves out hidden items and starts at the chosen one', async () => {
    const request = await startPlaylist(playlist.id, { itemId: items[2].id, enabledSourceIds: new Set(['src']) });
    expect(request).toMatchObject({ url: 'http://127.0.0.1:9/m2.mkv', mediaId: 'm2', type: 'movie' });
    expect(getPlaylistQueue()).toMatchObject({ activePlaylistId: playlist.id, activePlaylistName: 'Mixed', currentIndex: 1 });
    expect(getPlaylistQueue().items.map((item) => item.title)).toEqual(['E1', 'On']);
  });

  it('shuffled, starts at a random visible item; a hidden pick starts nothing', async () => {
    const request = await startPlaylist(playlist.id, { shuffle: true, random: () => 0.99 });
    expect(request.mediaId).toBe('m2');
    expect(getPlaylistQueue()).toMatchObject({ currentIndex: 0, isShuffle: true });
    expect(await startPlaylist(playlist.id, { itemId: items[0].id, enabledSourceIds: ['src'] })).toBeNull();
  });
});

describe('the player\'s progress saves', () => {
  it('reach the queue\'s current entry through the registered sink', async () => {
    const release = registerProgressSink('playlistQueue', playlistQueueSink);
    try {
      getPlaylistQueue().startPlayback(playlist.id, playlist.name, items, 1);
      await progressSinks.savePlaylistQueueProgress(playlistItemToPlayRequest(items[1]), 1200.6, 2700, 77);
      await progressSinks.savePlaylistQueueProgress(playlistItemToPlayRequest(items[2]), 50, 100, 78);
      expect(useVodPlaylistProgressStore.getState().byItemId).toEqual({
        [items[1].id]: { progressSeconds: 1200, totalDuration: 2700, completed: false, watchedAt: 77 },
      });
    } finally {
      release();
    }
  });
});
