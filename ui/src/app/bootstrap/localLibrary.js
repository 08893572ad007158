// The local library's start: it is handed what it uses of the VOD feature
// (the app key-value store, favourites, playlists) and loads its entries once
// per page load.
import { configureLocalLibrary, ensureLocalLibraryLoaded } from '../../local/index.js';
import {
  migrateAppKvKey, readAppKv, readAppKvSync, useVodFavoritesStore, useVodPlaylistsStore, writeAppKv,
} from '../../vod/stores/index.js';
import { db } from '../../library/index.js';

let run = null;

export function connectLocalLibrary() {
  configureLocalLibrary({
    kv: {
      read: readAppKv,
      readSync: readAppKvSync,
      write: writeAppKv,
      remove: async (key) => {
        await migrateAppKvKey(key);
        await db.execute('DELETE FROM app_kv WHERE key = ?', [key]);
      },
    },
    favorites: {
      isFavorite: (id, type) => useVodFavoritesStore.getState().isFavorite(id, type),
      removeFavorite: (id, type) => useVodFavoritesStore.getState().removeFavorite(id, type),
    },
    playlists: {
      list: () => useVodPlaylistsStore.getState().playlists ?? [],
      removeItems: (playlistId, itemIds) => useVodPlaylistsStore.getState().removeItemsFromPlaylist(playlistId, itemIds),
    },
  });
}

/** Loads the local library's stored entries; a second call answers the same run. */
export function loadLocalLibrary() {
  run ??= Promise.resolve().then(() => {
    connectLocalLibrary();
    return ensureLocalLibraryLoaded();
  }).catch(() => {
    run = null;
  });
  return run;
}
