// The page's one local library: the store over `kemra.db`, the TMDB client
// and the scanner, built on first use. What belongs to other features (the
// app key-value store, VOD favourites and playlists, the TMDB key, the local
// image address) is handed in by the app root through configureLocalLibrary,
// so this feature never imports them.
import { useEffect, useState } from 'react';
import { db } from '../library/index.js';
import { dialog, fs, invoke } from '../shell/index.js';
import { endpoint } from '../platform/endpoints.js';
import { shellFetch } from '../platform/shellFetch.js';
import { useSettingsStore } from '../settings/store.js';
import { useToastStore } from '../uiState/toasts.js';
import i18n from '../i18n/index.js';
import { createLocalLibrary } from './store.js';
import { createRecords } from './records.js';
import { createLocalScanner } from './scan.js';
import { createLocalTmdb } from './tmdb.js';
import { createPosterWarmer } from './warmup.js';

const NO_KV = Object.freeze({ read: async () => null, readSync: () => null, write: async () => false, remove: async () => {} });
const browserStorage = () => (typeof window !== 'undefined' ? window.localStorage : null);

let deps = {};
let built = null;
// What the screen shows: a function answering the poster addresses on screen.
let onScreenPosters = () => [];

/**
 * deps: `kv` ({read, readSync, write, remove} over the app key-value store),
 * `favorites` ({isFavorite, removeFavorite}), `playlists` ({list(),
 * removeItems(playlistId, itemIds)}), `tmdbKey()`, `toFileUrl(path)`.
 * Call before the first use; later calls only change what is read lazily.
 */
export function configureLocalLibrary(next) {
  deps = { ...deps, ...next };
}

const tmdbKey = () => {
  const key = deps.tmdbKey ? deps.tmdbKey() : useSettingsStore.getState().tmdbApiKey;
  return typeof key === 'string' && key.trim() !== '' ? key.trim() : null;
};

function build() {
  const kv = {
    read: (key) => (deps.kv ?? NO_KV).read(key),
    readSync: (key) => (deps.kv ?? NO_KV).readSync(key),
    write: (key, text) => (deps.kv ?? NO_KV).write(key, text),
    remove: (key) => (deps.kv ?? NO_KV).remove(key),
  };
  const store = createLocalLibrary({
    table: db.localEntries,
    kv,
    storage: browserStorage(),
    favorites: { isFavorite: (...a) => deps.favorites?.isFavorite(...a) ?? false, removeFavorite: (...a) => deps.favorites?.removeFavorite(...a) },
    playlists: { list: () => deps.playlists?.list() ?? [], removeItems: (...a) => deps.playlists?.removeItems(...a) },
  });
  const tmdb = createLocalTmdb({
    fetch: shellFetch,
    apiBase: () => endpoint('tmdb'),
    imageBase: () => endpoint('tmdb_images'),
    language: () => useSettingsStore.getState().tmdbLanguage,
    kv,
    storage: browserStorage(),
  });
  const warmer = createPosterWarmer();
  const scanner = createLocalScanner({
    store,
    tmdb,
    invoke,
    fs,
    kv,
    storage: browserStorage(),
    tmdbKey,
    pickFolder: (title) => dialog.open({ directory: true, multiple: false, title }),
    toast: (text, kind) => useToastStore.getState().addToast(text, kind),
    text: (key, options) => i18n.t(`vod:${key}`, options),
    warmPosters: () => warmer.warm(onScreenPosters()),
  });
  const records = createRecords((path) => deps.toFileUrl?.(path) ?? null);
  return { store, tmdb, scanner, records, warmer };
}

/** The store, the TMDB client, the scanner and the record converters. */
export function localLibrary() {
  built ??= build();
  return built;
}

export const ensureLocalLibraryLoaded = () => localLibrary().store.ensureLocalLibraryLoaded();
export const readLocalLibrary = () => localLibrary().store.readLocalLibrary();
export const readScannedFolders = () => localLibrary().store.readScannedFolders();
export const localTmdbKey = tmdbKey;

/** The screen tells which posters it shows (warmed after a scan); leaving it passes nothing and stops a warm-up. */
export function setOnScreenPosters(read) {
  onScreenPosters = read ?? (() => []);
  if (!read) built?.warmer.stop();
}

/** A folder leaves the list, its entries the library, and the folder the file-system reach. */
export function removeScannedFolder(path) {
  localLibrary().store.removeScannedFolder(path);
  Promise.resolve().then(() => fs.forgetFolder(path)).catch(() => {});
}

// The store changes its lists in place: a view gets a copy, so that every change is a new value to it.
const copyOf = (value) => (Array.isArray(value) ? [...value] : value);

function useStoreValue(read) {
  const { store } = localLibrary();
  const [value, setValue] = useState(() => copyOf(read()));
  useEffect(() => {
    const update = () => setValue(() => copyOf(read()));
    const unsubscribe = store.subscribe(update);
    store.ensureLocalLibraryLoaded().then(update, () => {});
    return unsubscribe;
  }, []); // eslint-disable-line react-hooks/exhaustive-deps -- `read` reads the one store
  return value;
}

/** The entry list for a view, re-read on every change. */
export const useLocalLibrary = () => useStoreValue(() => localLibrary().store.readLocalLibrary());
/** The folder list for a view, re-read on every change. */
export const useScannedFolders = () => useStoreValue(() => localLibrary().store.readScannedFolders());
