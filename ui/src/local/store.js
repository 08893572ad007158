// The local library in memory and in the `local_entries` table: the entries,
// the added folders, a small undo stack and the change listeners. Built by
// createLocalLibrary over injected storage so tests run it on a real library
// file; the page's instance lives in instance.js.
import { episodesOfShow, groupLocal, localShowKey } from './groups.js';
import { isUnderFolder, localEntryId, normalizePath } from './paths.js';

export const FOLDERS_KEY = 'kemra.library.local.folders.v1';
export const LEGACY_ENTRIES_KEY = 'kemra.library.local.v1';
export const UNDO_LIMIT = 20;

const FOLDER_TYPES = ['movie', 'show', 'mixed'];
const FLAGS = ['needsReview', 'metadataLocked', 'reviewSkipped', 'unavailable'];
const OPTIONAL_FIELDS = ['year', 'resolution', 'rating', 'runtime', 'poster', 'backdrop', 'logo', 'overview', 'tmdbId', 'imdbId',
  'season', 'episode', 'source', 'localArt'];
// What an entry the user matched or skipped keeps through a rescan.
const KEPT_WHEN_LOCKED = ['title', 'year', 'type', 'tmdbId', 'imdbId', 'season', 'episode', 'poster', 'backdrop', 'logo', 'overview',
  'rating', 'runtime', 'needsReview', 'reviewSkipped', 'metadataLocked', 'addedAt'];
const COMPARED_ON_ADD = ['id', 'addedAt', 'title', 'season', 'episode', 'metadataLocked'];

const isTrue = (value) => value === true || value === 1 || value === '1' || value === 'true';

/** An entry as its row is written: absent fields null, the flags true or null. */
const COLUMNS = ['id', 'path', 'filename', 'title', 'type', 'addedAt', ...OPTIONAL_FIELDS, ...FLAGS];

export function entryToRow(entry) {
  const row = {};
  for (const column of COLUMNS) row[column] = entry[column];
  for (const field of OPTIONAL_FIELDS) row[field] = entry[field] ?? null;
  for (const flag of FLAGS) row[flag] = entry[flag] ? true : null;
  return row;
}

/** A read row as an entry: flags as booleans (absent when false), no null source or art. */
export function rowToEntry(row) {
  const entry = { ...row };
  for (const flag of FLAGS) {
    if (isTrue(row[flag])) entry[flag] = true;
    else delete entry[flag];
  }
  if (entry.source == null) delete entry.source;
  if (entry.localArt == null || typeof entry.localArt !== 'object') delete entry.localArt;
  return entry;
}

/** The stored folder list in its current shape; unreadable text reads as none. */
export function parseFolders(text) {
  let value;
  try {
    value = typeof text === 'string' && text !== '' ? JSON.parse(text) : [];
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const folders = [];
  for (const item of value) {
    if (typeof item === 'string') folders.push({ path: item, type: 'mixed' });
    else if (item && typeof item.path === 'string') {
      folders.push({ path: item.path, type: FOLDER_TYPES.includes(item.type) ? item.type : 'mixed' });
    }
  }
  return folders;
}

const sameFolder = (a, b) => normalizePath(a).replace(/\/+$/, '') === normalizePath(b).replace(/\/+$/, '');

/**
 * deps: `table` (toArray, put, bulkPut, bulkDelete), `kv` ({read(key) async,
 * readSync(key), write(key, text), remove(key)}), `storage` (local storage),
 * `favorites` ({isFavorite(id, type), removeFavorite(id, type)}), `playlists`
 * ({list(), removeItems(playlistId, itemIds)}), `now` (ms clock).
 */
export function createLocalLibrary({ table, kv, storage = null, favorites = null, playlists = null, now = () => Date.now() }) {
  let entries = [];
  let folders = [];
  let loaded = false;
  let loading = null;
  let folderWriteWaiting = false;
  const listeners = new Set();
  const undoListeners = new Set();
  const undoStack = [];
  // Ids handed out to entries not yet in the list (a scan writes rows before
  // the list takes them), so two paths never share one row.
  const claimed = new Map();

  // Row writes are not awaited: the memory list is what the page reads.
  const pending = new Set();
  const ignore = (promise) => {
    const settled = Promise.resolve(promise).catch(() => {}).finally(() => pending.delete(settled));
    pending.add(settled);
  };
  const notify = () => {
    for (const listener of [...listeners]) {
      try {
        listener();
      } catch {
        // one failing view does not stop the others
      }
    }
  };
  const sortEntries = () => {
    entries.sort((a, b) => (b.addedAt ?? 0) - (a.addedAt ?? 0));
  };
  const writeRows = (list) => {
    if (list.length > 0) ignore(table.bulkPut(list.map(entryToRow)));
  };

  function writeFolders() {
    if (!loaded) folderWriteWaiting = true;
    ignore(kv.write(FOLDERS_KEY, JSON.stringify(folders)));
  }

  function readLegacyEntries(text) {
    try {
      const value = JSON.parse(text);
      return Array.isArray(value) ? value.filter((e) => e && typeof e.path === 'string') : [];
    } catch {
      return [];
    }
  }

  async function load() {
    const folderText = await kv.read(FOLDERS_KEY);
    if (!folderWriteWaiting) folders = parseFolders(folderText);
    let rows = (await table.toArray()).map(rowToEntry);
    if (rows.length === 0) {
      let legacy = kv.readSync?.(LEGACY_ENTRIES_KEY) ?? null;
      if (legacy == null) {
        try {
          legacy = storage?.getItem(LEGACY_ENTRIES_KEY) ?? null;
        } catch {
          legacy = null;
        }
      }
      const old = legacy ? readLegacyEntries(legacy) : [];
      if (old.length > 0) {
        rows = old.map(rowToEntry);
        await table.bulkPut(rows.map(entryToRow));
        ignore(kv.remove(LEGACY_ENTRIES_KEY));
      }
    }
    if (entries.length === 0) entries = rows;
    else {
      const known = new Set(entries.map((e) => e.id));
      entries.push(...rows.filter((e) => !known.has(e.id)));
    }
    sortEntries();
    loaded = true;
    if (folderWriteWaiting) {
      folderWriteWaiting = false;
      writeFolders();
    }
    notify();
  }

  function ensureLocalLibraryLoaded() {
    if (loaded) return Promise.resolve();
    loading ??= load().catch((error) => {
      loading = null;
      throw error;
    });
    return loading;
  }

  function idOwner(id) {
    const inList = entries.find((e) => e.id === id);
    return inList ? inList.path : claimed.get(id);
  }

  /**
   * The id for a file: the existing entry's, else the djb2 id, with "-2",
   * "-3"... when that id already belongs to another path.
   */
  function assignEntryId(path) {
    const existing = entries.find((e) => e.path === path);
    if (existing) return existing.id;
    const base = localEntryId(path);
    let id = base;
    for (let n = 2; ; n += 1) {
      const owner = idOwner(id);
      if (owner === undefined || owner === path) break;
      id = `${base}-${n}`;
    }
    claimed.set(id, path);
    return id;
  }

  function pushUndo(kind, previous) {
    if (previous.length === 0) return;
    undoStack.push({ kind, entries: previous.map((e) => ({ ...e })) });
    while (undoStack.length > UNDO_LIMIT) undoStack.shift();
    for (const listener of [...undoListeners]) listener();
  }

  function addLocalEntries(list) {
    const byPath = new Map(entries.map((e, index) => [e.path, index]));
    const changed = [];
    for (const incoming of list ?? []) {
      const index = byPath.get(incoming.path);
      const existing = index === undefined ? null : entries[index];
      let entry = { ...incoming };
      if (existing) {
        entry.id = existing.id;
        if (existing.metadataLocked || existing.reviewSkipped) {
          for (const field of KEPT_WHEN_LOCKED) {
            if (existing[field] === undefined) delete entry[field];
            else entry[field] = existing[field];
          }
        }
        const differs = COMPARED_ON_ADD.some((field) => (existing[field] ?? null) !== (entry[field] ?? null));
        entries[index] = entry;
        if (differs) changed.push(entry);
      } else {
        const owner = idOwner(entry.id);
        if (!entry.id || (owner !== undefined && owner !== entry.path)) entry = { ...entry, id: assignEntryId(entry.path) };
        claimed.delete(entry.id);
        byPath.set(entry.path, entries.length);
        entries.push(entry);
        changed.push(entry);
      }
    }
    sortEntries();
    writeRows(changed);
    notify();
  }

  function updateLocalEntries(ids, patch, options = {}) {
    const wanted = new Set(ids);
    const previous = [];
    const changed = [];
    entries = entries.map((entry) => {
      if (!wanted.has(entry.id)) return entry;
      previous.push(entry);
      const next = { ...entry, ...(typeof patch === 'function' ? patch(entry) : patch) };
      for (const flag of FLAGS) if (next[flag] === false || next[flag] == null) delete next[flag];
      changed.push(next);
      return next;
    });
    if (!options.noUndo) pushUndo('update', previous);
    sortEntries();
    writeRows(changed);
    notify();
  }

  function updateLocalEntryPath(id, path, filename) {
    updateLocalEntries([id], (entry) => ({ path, filename: filename ?? entry.filename, unavailable: false }), { noUndo: true });
  }

  function markEntriesAvailability(unavailableIds, availableIds) {
    const off = new Set(unavailableIds);
    const on = new Set(availableIds);
    const changed = [];
    entries = entries.map((entry) => {
      if (off.has(entry.id) && !entry.unavailable) {
        const next = { ...entry, unavailable: true };
        changed.push(next);
        return next;
      }
      if (on.has(entry.id) && entry.unavailable) {
        const next = { ...entry };
        delete next.unavailable;
        changed.push(next);
        return next;
      }
      return entry;
    });
    if (changed.length === 0) return;
    writeRows(changed);
    notify();
  }

  function cleanSharedStores(removed) {
    const removedPaths = new Set(removed.map((e) => e.path));
    const movieIds = new Set(removed.filter((e) => e.type !== 'show').map((e) => `local_${e.id}`));
    const remainingKeys = new Set(entries.filter((e) => e.type === 'show').map(localShowKey));
    const goneShows = new Set(removed.filter((e) => e.type === 'show').map(localShowKey).filter((key) => !remainingKeys.has(key))
      .map((key) => `local_${key}`));
    try {
      for (const id of movieIds) if (favorites?.isFavorite(id, 'movie')) favorites.removeFavorite(id, 'movie');
      for (const id of goneShows) if (favorites?.isFavorite(id, 'series')) favorites.removeFavorite(id, 'series');
      for (const playlist of playlists?.list() ?? []) {
        const itemIds = (playlist.items ?? []).filter((item) => removedPaths.has(item.directUrl) || movieIds.has(item.mediaId)
          || goneShows.has(item.seriesId)).map((item) => item.id);
        if (itemIds.length > 0) playlists.removeItems(playlist.id, itemIds);
      }
    } catch {
      // the favourites and playlists are best kept tidy, never a reason to fail
    }
  }

  function removeLocalEntries(ids, options = {}) {
    const wanted = new Set(ids);
    const removed = entries.filter((e) => wanted.has(e.id));
    if (removed.length === 0) return;
    entries = entries.filter((e) => !wanted.has(e.id));
    if (!options.noUndo) pushUndo('remove', removed);
    ignore(table.bulkDelete(removed.map((e) => e.id)));
    cleanSharedStores(removed);
    notify();
  }

  function undoLocalChange() {
    const record = undoStack.pop();
    if (!record) return false;
    const byId = new Map(record.entries.map((e) => [e.id, e]));
    entries = entries.filter((e) => !byId.has(e.id));
    entries.push(...record.entries);
    sortEntries();
    writeRows(record.entries);
    notify();
    for (const listener of [...undoListeners]) listener();
    return true;
  }

  // Folders ----------------------------------------------------------------

  function addScannedFolder(path, type = 'mixed') {
    const trimmed = String(path ?? '').trim();
    if (!trimmed) return;
    const wanted = FOLDER_TYPES.includes(type) ? type : 'mixed';
    const existing = folders.find((f) => sameFolder(f.path, trimmed));
    if (existing) {
      if (existing.type !== 'mixed' || wanted === 'mixed') return;
      folders = folders.map((f) => (f === existing ? { ...f, type: wanted } : f));
    } else folders = [...folders, { path: trimmed, type: wanted }];
    writeFolders();
    notify();
  }

  function removeScannedFolder(path) {
    folders = folders.filter((f) => !sameFolder(f.path, path));
    writeFolders();
    const under = entries.filter((e) => isUnderFolder(e.path, path)).map((e) => e.id);
    if (under.length > 0) removeLocalEntries(under, { noUndo: true });
    else notify();
  }

  function relocateScannedFolder(oldPath, newPath) {
    folders = folders.map((f) => (sameFolder(f.path, oldPath) ? { ...f, path: newPath } : f));
    writeFolders();
    const separator = newPath.includes('/') ? '/' : '\\';
    const prefix = /[\\/]$/.test(newPath) ? newPath : `${newPath}${separator}`;
    const moved = entries.filter((e) => isUnderFolder(e.path, oldPath)).map((e) => e.id);
    if (moved.length === 0) return notify();
    return updateLocalEntries(moved, (entry) => {
      const rest = entry.path.slice(oldPath.length).replace(/^[\\/]+/, '');
      return { path: rest ? `${prefix}${rest}` : newPath, unavailable: false };
    }, { noUndo: true });
  }

  function saveScannedFolders(list) {
    folders = parseFolders(JSON.stringify(list ?? []));
    writeFolders();
    notify();
  }

  return {
    ensureLocalLibraryLoaded,
    isLoaded: () => loaded,
    readLocalLibrary: () => entries,
    readScannedFolders: () => folders,
    findScannedFolder: (path) => folders.find((f) => sameFolder(f.path, path)) ?? null,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    /** Settles once every row write started so far has ended. */
    whenWritten: () => Promise.all([...pending]).then(() => {}),
    assignEntryId,
    addLocalEntries,
    updateLocalEntries,
    updateLocalEntryPath,
    markEntriesAvailability,
    removeLocalEntries,
    removeLocalEntry: (id) => removeLocalEntries([id]),
    persistLocalEntryIncremental: (entry) => ignore(table.put(entryToRow(entry))),
    undoLocalChange,
    hasUndo: () => undoStack.length > 0,
    onUndoChange(listener) {
      undoListeners.add(listener);
      return () => undoListeners.delete(listener);
    },
    addScannedFolder,
    removeScannedFolder,
    relocateScannedFolder,
    saveScannedFolders,
    groupLocal,
    getLocalEpisodeList: (entryId) => episodesOfShow(entries, entryId),
    now,
  };
}
