// The backup operations bound to what they work on. The page's own set uses
// the library, the platform bridge's storage object, local storage, the
// key-value table and the stores of the VOD feature; tests build their own.

import { db, dbEvents, tableWriteQueue } from '../library/index.js';
import { readTextFile, writeTextFile } from '../shell/fs.js';
import {
  readAppKv, refreshAllPlaylistItems, useVodFavoritesStore, useVodPlaylistProgressStore, useVodPlaylistsStore,
  writeAppKv,
} from '../vod/index.js';
import { buildBackup, exportBackupToFile, writeBackupToPath } from './backupFile.js';
import { importBackup, importBackupFromFile, readBackupFile } from './restore.js';
import { STORE_KEYS } from './tableMaps.js';

/**
 * What the operations need: `db` (the library: query, execute,
 * transaction), `storage()` (the platform bridge's storage object, or null),
 * `local` (local storage), `appKv` ({read(key), write(key, text)} over
 * `app_kv`), `files` ({readText(path), writeText(path, text)}),
 * `persistedStores` (local-storage key -> the page store kept there, written
 * through it), `beforeBuild()`, `now()` (ms), `writeQueue` ({run(fn)}: the
 * table write queue) and `notify(table, type)` (the library's change notices).
 */
export function createBackupService(deps) {
  return {
    buildBackup: () => buildBackup(deps),
    exportBackupToFile: () => exportBackupToFile(deps),
    writeBackupToPath: (path) => writeBackupToPath(deps, path),
    readBackupFile: (path) => readBackupFile(deps, path),
    importBackup: (file) => importBackup(deps, file),
    importBackupFromFile: () => importBackupFromFile(deps),
  };
}

const pageDeps = {
  db,
  storage: () => (typeof window !== 'undefined' ? window.storage ?? null : null),
  get local() {
    return typeof window !== 'undefined' ? window.localStorage : null;
  },
  appKv: { read: readAppKv, write: writeAppKv },
  files: { readText: (path) => readTextFile(path), writeText: (path, text) => writeTextFile(path, text) },
  persistedStores: {
    [STORE_KEYS.vodFavorites]: useVodFavoritesStore,
    [STORE_KEYS.vodPlaylists]: useVodPlaylistsStore,
    [STORE_KEYS.vodPlaylistsProgress]: useVodPlaylistProgressStore,
  },
  beforeBuild: () => refreshAllPlaylistItems(),
  now: () => Date.now(),
  writeQueue: tableWriteQueue,
  notify: (table, type) => dbEvents.notify(table, type),
};

export const backupService = createBackupService(pageDeps);
