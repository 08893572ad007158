// The Stremio library (watchlist) on this machine, newest first. The store
// lives in memory; `bindLibrary` keeps it in the library's app_kv. Adding and
// removing by the user also tell the account (`accountWrites`); what a sync
// brings in is applied without.
import { create } from 'zustand';

export const LIBRARY_KEY = 'stremio-library';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const LIBRARY_FIELDS = [
  'id', 'type', 'name', 'poster', 'posterShape', 'background', 'logo', 'description', 'releaseInfo', 'runtime', 'genres',
  'imdbRating', 'year', 'trailer', 'links', 'videos',
];

/** A stored value in any of its shapes -> {library}, or null when it is none of them. */
export function readLibrary(value) {
  if (Array.isArray(value)) return { library: value };
  if (!isObject(value)) return null;
  const inner = Array.isArray(value.library) ? value : value.state;
  return isObject(inner) && Array.isArray(inner.library) ? { library: inner.library } : null;
}

/** The library record of a meta: its fields, its videos counted, checked at `checkedAt`. */
export function libraryRecordOf(meta, checkedAt) {
  const record = Object.fromEntries(LIBRARY_FIELDS.filter((field) => meta[field] !== undefined).map((field) => [field, meta[field]]));
  const videos = Array.isArray(meta.videos) ? meta.videos : [];
  return { ...record, videos, videoCount: videos.length, lastChecked: checkedAt };
}

/**
 * The store over `now` () -> ms and `accountWrites` () -> {added (record),
 * removed (record)}, called after the local change (the account store
 * decides whether anything is written).
 */
export function createLibraryStore({ now = Date.now, accountWrites = () => null } = {}) {
  return create((set, get) => {
    const without = (id) => get().library.filter((record) => record?.id !== id);
    return {
      library: [],

      addToLibrary(meta) {
        if (!meta?.id || get().isInLibrary(meta.id)) return;
        const record = libraryRecordOf(meta, now());
        set({ library: [record, ...get().library] });
        accountWrites()?.added(record);
      },

      /** Adds a record as it is, telling nobody (what a sync brings in). */
      addLocalLibraryItem(item) {
        if (!item?.id || get().isInLibrary(item.id)) return;
        set({ library: [item, ...get().library] });
      },

      removeFromLibrary(id) {
        const record = get().library.find((entry) => entry?.id === id);
        if (!record) return;
        set({ library: without(id) });
        accountWrites()?.removed(record);
      },

      /** Removes a record telling nobody (what a sync takes out). */
      removeLocalLibraryItem(id) {
        set({ library: without(id) });
      },

      isInLibrary: (id) => get().library.some((record) => record?.id === id),

      updateLibraryItem(id, changes) {
        set({ library: get().library.map((record) => (record?.id === id ? { ...record, ...changes } : record)) });
      },
    };
  });
}

/** Keeps the store in app_kv through `bindStoreToAppKv`; answers the binding. */
export function bindLibrary(store, bindStoreToAppKv) {
  return bindStoreToAppKv(
    LIBRARY_KEY,
    (text) => JSON.parse(text),
    (value) => store.setState(value),
    (state) => JSON.stringify({ library: state.library }),
    store.getState,
    store.subscribe,
    readLibrary,
  );
}
