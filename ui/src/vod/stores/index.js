// The page's VOD stores over the library, the page's local storage and its
// clock, and the operations on playlist items bound to them.
import { useMemo } from 'react';
import { create } from 'zustand';
import { db } from '../../library/index.js';
import { useLiveQuery } from '../../library/useLiveQuery.js';
import { libraryAccess } from '../../library/access/index.js';
import i18next from '../../i18n/index.js';
import { createAppKv } from './appKv.js';
import { createFavoritesStore } from './favoritesStore.js';
import { createOverridesStore } from './overridesStore.js';
import {
  currentQueueItem, isPlaylistItemHidden, markPlaylistItemStarted as markStarted, mergePlaylistProgress,
  playlistItemToPlayRequest, recordQueueProgress as recordProgress,
} from './playlistItems.js';
import { createPlaylistsStore } from './playlistsStore.js';
import { createPlaylistProgressStore } from './progressStore.js';
import { createPlaybackQueueStore } from './queueStore.js';
import { NO_LOCAL_LIBRARY, applyRefreshedItems as applyRefreshed, refreshItems, refreshPlaylistItem as refreshItem } from './refresh.js';

export const useVodPlaylistsStore = createPlaylistsStore({ defaultName: () => i18next.t('vod:stores.defaultPlaylistName') });
export const useVodPlaybackQueueStore = createPlaybackQueueStore();
export const useVodPlaylistProgressStore = createPlaylistProgressStore();
export const useVodFavoritesStore = createFavoritesStore();
export const useVodMetadataOverridesStore = createOverridesStore({ db });

export const { readAppKvSync, readAppKv, writeAppKv, migrateAppKvKey, bindStoreToAppKv } = createAppKv({ db });

const HISTORY_TABLES = ['episode_history', 'vod_history'];
const episodeLabel = (number) => i18next.t('vod:stores.episodeNumber', { number });
// The local library as the app's start connects it; until then no local item is judged.
const useLocalLibraryLink = create(() => ({ library: NO_LOCAL_LIBRARY }));
/** Connects the local library the playlist refresh judges local items against. */
export function provideLocalLibrary(library) {
  useLocalLibraryLink.setState({ library });
}
const linkedLocalLibrary = () => useLocalLibraryLink.getState().library;
const refreshDeps = () => ({ db, localLibrary: linkedLocalLibrary(), now: Date.now() });

/** The playback queue's state and operations, now. */
export const getPlaylistQueue = () => useVodPlaybackQueueStore.getState();
/** The playlists' state and operations, now. */
export const getPlaylistsStore = () => useVodPlaylistsStore.getState();
/** The playback queue's state and operations, for a view. */
export const usePlaylistQueue = () => useVodPlaybackQueueStore();

export function recordQueueProgress(playing, position, duration) {
  return recordProgress(playing, position, duration, {
    queue: getPlaylistQueue(), progress: useVodPlaylistProgressStore.getState(), now: Date.now(),
  });
}

export const markPlaylistItemStarted = (item) => markStarted(item, { history: libraryAccess, episodeLabel });
export const refreshPlaylistItem = (item) => refreshItem(item, refreshDeps());
export const applyRefreshedItems = (refreshed) => applyRefreshed(refreshed, { playlists: getPlaylistsStore(), now: Date.now() });

/** Refreshes every item of every playlist (or of the given ones) and writes the result back. */
export async function refreshAllPlaylistItems(playlists = getPlaylistsStore().playlists) {
  const refreshed = await refreshItems(playlists.flatMap((playlist) => playlist.items ?? []), refreshDeps());
  applyRefreshed(refreshed, { playlists: getPlaylistsStore(), now: Date.now() });
  return refreshed;
}

/**
 * Starts a playlist: its items are refreshed first, hidden ones left out.
 * `itemId` is the item to start with (the first visible one without it, a
 * random one with `shuffle`); `enabledSourceIds` as for isPlaylistItemHidden.
 * Answers the play request of the started item, or null.
 */
export async function startPlaylist(playlistId, { itemId = null, shuffle = false, enabledSourceIds = null, random = Math.random } = {}) {
  const before = getPlaylistsStore().playlists.find((playlist) => playlist.id === playlistId);
  if (!before) return null;
  await refreshAllPlaylistItems([before]);
  const playlist = getPlaylistsStore().playlists.find((entry) => entry.id === playlistId);
  const localEntries = await linkedLocalLibrary().load();
  const visible = (playlist?.items ?? []).filter((item) => !isPlaylistItemHidden(item, enabledSourceIds, localEntries));
  if (visible.length === 0) return null;
  let index = itemId === null ? 0 : visible.findIndex((item) => item.id === itemId);
  if (index < 0) return null;
  if (itemId === null && shuffle) index = Math.floor(random() * visible.length);
  const started = getPlaylistQueue().startPlayback(playlist.id, playlist.name, visible, index, shuffle);
  if (!started) return null;
  await markPlaylistItemStarted(started).catch(() => {});
  return playlistItemToPlayRequest(started);
}

/**
 * The playback queue as the player's progress saves see it: the current
 * entry learns how far it got. Episode entries carry their episode id.
 */
export function playlistQueueSink() {
  const queue = getPlaylistQueue();
  return {
    activePlaylistId: queue.activePlaylistId,
    currentIndex: queue.currentIndex,
    items: queue.items.map((item) => (item.itemType === 'episode' ? { ...item, episodeId: item.mediaId } : item)),
    setCurrentItemProgress({ progressSeconds, totalDuration, completed, watchedAt }) {
      const item = currentQueueItem(getPlaylistQueue());
      if (!item || !(progressSeconds > 0) || !(totalDuration > 0)) return;
      useVodPlaylistProgressStore.getState().setProgress(item.id, {
        progressSeconds: Math.floor(progressSeconds), totalDuration: Math.floor(totalDuration), completed: Boolean(completed), watchedAt,
      });
    },
  };
}

const idsKey = (items) => items.map((item) => `${item.itemType}:${item.mediaId}`).join('|');

/** Item id -> progress of the given playlist items, following the watch histories and the playlist progress. */
export function usePlaylistProgress(items) {
  const list = useMemo(() => items ?? [], [items]);
  const key = idsKey(list);
  const byItemId = useVodPlaylistProgressStore((state) => state.byItemId);
  const rows = useLiveQuery(async () => {
    const episodeIds = list.filter((item) => item.itemType === 'episode').map((item) => String(item.mediaId));
    const movieIds = list.filter((item) => item.itemType !== 'episode').map((item) => String(item.mediaId));
    const [episodes, movies] = await Promise.all([
      libraryAccess.getBulkEpisodeProgress(episodeIds), libraryAccess.getBulkMovieProgress(movieIds),
    ]);
    return { episodes, movies };
  }, [key], { episodes: {}, movies: {} }, 0, HISTORY_TABLES);
  return useMemo(() => mergePlaylistProgress(list, rows.episodes, rows.movies, byItemId), [list, rows, byItemId]);
}

/** Item id -> progress of the queue's items. */
export function useQueueProgress() {
  return usePlaylistProgress(useVodPlaybackQueueStore((state) => state.items));
}
