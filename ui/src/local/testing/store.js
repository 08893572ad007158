// Test set-up for the local library: a migrated library on a real SQLite
// file, a key-value store in memory and recording favourites and playlists.
import { openLibrary } from '../../test/libraryHarness.js';
import { createLocalLibrary } from '../store.js';

export function memoryKv(initial = {}) {
  const values = new Map(Object.entries(initial));
  const writes = [];
  return {
    values,
    writes,
    read: async (key) => (values.has(key) ? values.get(key) : null),
    readSync: (key) => (values.has(key) ? values.get(key) : null),
    write: async (key, text) => {
      writes.push(key);
      values.set(key, text);
      return true;
    },
    remove: async (key) => {
      values.delete(key);
    },
  };
}

export function recordingShared({ favorites = [], playlists = [] } = {}) {
  const state = { favorites: [...favorites], playlists: playlists.map((p) => ({ ...p, items: [...p.items] })) };
  return {
    state,
    favorites: {
      isFavorite: (id, type) => state.favorites.some((f) => f.id === id && f.type === type),
      removeFavorite: (id, type) => {
        state.favorites = state.favorites.filter((f) => !(f.id === id && f.type === type));
      },
    },
    playlists: {
      list: () => state.playlists,
      removeItems: (playlistId, itemIds) => {
        state.playlists = state.playlists.map((p) => (p.id === playlistId ? { ...p, items: p.items.filter((i) => !itemIds.includes(i.id)) } : p));
      },
    },
  };
}

/** A store over a fresh library; `reopen()` builds a second store over the same file, as a reload does. */
export async function openLocalStore({ kv = memoryKv(), shared = recordingShared(), now = () => 1_000 } = {}) {
  const { db, file } = await openLibrary();
  const make = () => createLocalLibrary({ table: db.localEntries, kv, favorites: shared.favorites, playlists: shared.playlists, now });
  const store = make();
  await store.ensureLocalLibraryLoaded();
  return { store, db, file, kv, shared, reopen: async () => {
    const again = make();
    await again.ensureLocalLibraryLoaded();
    return again;
  } };
}

export function entry(path, fields = {}) {
  const filename = path.split('/').pop();
  return { id: fields.id ?? `id:${path}`, path, filename, title: filename, type: 'movie', addedAt: 1, ...fields };
}
