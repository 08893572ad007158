// The local library's start: it is handed what it uses of the VOD feature
// (the app key-value store, favourites, playlists) and loads its entries once
// per page load.
import {
  configureLocalLibrary, ensureLocalLibraryLoaded, groupLocal, localLibrary, readLocalLibrary,
} from '../../local/index.js';
import {
  migrateAppKvKey, provideLocalLibrary, readAppKv, readAppKvSync, useVodFavoritesStore, useVodPlaylistsStore,
  writeAppKv,
} from '../../vod/stores/index.js';
import { db } from '../../library/index.js';
import { libraryAccess } from '../../library/access/index.js';
import { localImageUrl } from '../../platform/localImages.js';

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
    // Posters and fanart beside the files come through the app scheme's local image route.
    toFileUrl: localImageUrl,
  });
  // The playlists and the watch history judge local items against the loaded entries.
  const { records } = localLibrary();
  provideLocalLibrary({
    load: async () => {
      try {
        await ensureLocalLibraryLoaded();
        return readLocalLibrary();
      } catch {
        return null;
      }
    },
    groupLocal,
    localEntryToStoredMovie: records.localEntryToStoredMovie,
  });
  libraryAccess.provideLocalLibrary({
    readLocalLibrary,
    groupLocal,
    localEntryToStoredEpisode: records.localEntryToStoredEpisode,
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
