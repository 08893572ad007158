// The page values a backup carries besides the library tables: stores that
// other features keep in local storage or in the library's key-value table,
// read and written in the form those stores keep them in.

import { readListShape } from '../vod/index.js';
import { readStoredRows } from './rows.js';
import { STORE_KEYS, UI_LAYOUT_KEYS, isPresent } from './tableMaps.js';

const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

function parsed(text) {
  if (typeof text !== 'string') return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function readLocal(local, key) {
  try {
    return local?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

const FOLDER_TYPES = new Set(['movie', 'show', 'mixed']);

/** The local library's folder list: a plain path is a "mixed" folder, anything without a path is dropped. */
export function normalizeFolders(list) {
  if (!Array.isArray(list)) return [];
  return list.flatMap((folder) => {
    if (typeof folder === 'string') return [{ path: folder, type: 'mixed' }];
    if (!isPlainObject(folder) || typeof folder.path !== 'string') return [];
    return [{ path: folder.path, type: FOLDER_TYPES.has(folder.type) ? folder.type : 'mixed' }];
  });
}

const LOCAL_FLAGS = ['needsReview', 'metadataLocked', 'reviewSkipped', 'unavailable'];

// An entry as the local library holds it in memory: flags as booleans, local
// art as its object, no null source or art.
function localEntry(row) {
  const entry = { ...row };
  for (const flag of LOCAL_FLAGS) {
    if (flag in entry) entry[flag] = entry[flag] === 1 || entry[flag] === '1' || entry[flag] === 'true';
  }
  if (typeof entry.localArt === 'string') entry.localArt = parsed(entry.localArt) ?? entry.localArt;
  for (const name of ['source', 'localArt']) if (entry[name] === null) delete entry[name];
  return entry;
}

function stateOf(local, key) {
  const value = parsed(readLocal(local, key));
  return isPlainObject(value?.state) ? value.state : {};
}

/** The page-store sections of a backup; a value the page does not hold is left out. */
export async function readPageStores({ db, local, appKv }) {
  const history = parsed(await appKv.read(STORE_KEYS.stremioWatchHistory));
  const historyState = isPlainObject(history?.state) ? history.state : history;
  const episodeProgress = isPlainObject(historyState) ? historyState.episodeProgress : undefined;
  const library = parsed(await appKv.read(STORE_KEYS.stremioLibrary));
  const favorites = stateOf(local, STORE_KEYS.vodFavorites).favorites;
  const playlists = stateOf(local, STORE_KEYS.vodPlaylists).playlists;
  const progress = stateOf(local, STORE_KEYS.vodPlaylistsProgress).byItemId;
  const sports = stateOf(local, STORE_KEYS.sportsFavorites);
  const uiLayout = {};
  for (const key of UI_LAYOUT_KEYS) {
    const value = readLocal(local, key);
    if (value !== null) uiLayout[key] = value;
  }
  return {
    stremioAddons: parsed(readLocal(local, STORE_KEYS.stremioAddons)),
    stremioWatchHistory: {
      state: {
        history: readListShape(history, 'history') ?? [],
        episodeProgress: isPlainObject(episodeProgress) ? episodeProgress : {},
      },
      version: 0,
    },
    stremioLibrary: { state: { library: readListShape(library, 'library') ?? [] }, version: 0 },
    localLibrary: {
      entries: (await readStoredRows(db, 'local_entries')).map(localEntry),
      folders: normalizeFolders(parsed(await appKv.read(STORE_KEYS.localFolders))),
    },
    vodFavorites: Array.isArray(favorites) ? favorites : undefined,
    vodPlaylists: Array.isArray(playlists) ? playlists : undefined,
    vodPlaylistsProgress: isPlainObject(progress) ? progress : undefined,
    sportsFavorites: Array.isArray(sports.favorites)
      ? { favorites: sports.favorites, repairPromptDismissed: sports.repairPromptDismissed ?? false }
      : undefined,
    uiLayout,
  };
}

/**
 * Writes a persisted store's field: through the store when the page has it
 * (so its memory and its stored value agree), else as the stored form.
 * `value` undefined removes the stored value.
 */
function writePersisted({ local, persistedStores = {} }, key, field, value, version, empty) {
  const store = persistedStores[key];
  if (store) {
    store.setState({ [field]: value ?? empty });
    if (value === undefined) local.removeItem(key);
    return;
  }
  if (value === undefined) local.removeItem(key);
  else local.setItem(key, JSON.stringify({ state: { [field]: value }, version }));
}

/**
 * Writes the page stores of a normalised file. Each write is tried; the
 * first failure is thrown once all were tried. The key-value rows are
 * written as the stores would write them; a row that cannot be written is
 * let go, as those stores do.
 */
export async function writePageStores(deps, stores) {
  const { local, appKv } = deps;
  const failures = [];
  const attempt = (fn) => {
    try {
      fn();
    } catch (error) {
      failures.push(error);
    }
  };
  attempt(() => {
    if (isPresent(stores.stremioAddons)) local.setItem(STORE_KEYS.stremioAddons, JSON.stringify(stores.stremioAddons));
    else local.removeItem(STORE_KEYS.stremioAddons);
  });
  for (const [key, value] of [
    [STORE_KEYS.stremioWatchHistory, stores.stremioWatchHistory],
    [STORE_KEYS.stremioLibrary, stores.stremioLibrary],
    [STORE_KEYS.localFolders, stores.localFolders],
  ]) {
    if (value !== undefined) await Promise.resolve().then(() => appKv.write(key, JSON.stringify(value))).catch(() => false);
  }
  attempt(() => writePersisted(deps, STORE_KEYS.vodFavorites, 'favorites', stores.vodFavorites, 0, []));
  if (stores.vodPlaylists !== undefined) {
    attempt(() => writePersisted(deps, STORE_KEYS.vodPlaylists, 'playlists', stores.vodPlaylists, 0, []));
  }
  if (stores.vodPlaylistsProgress !== undefined) {
    attempt(() => writePersisted(deps, STORE_KEYS.vodPlaylistsProgress, 'byItemId', stores.vodPlaylistsProgress, 0, {}));
  }
  if (stores.sportsFavorites !== undefined) {
    attempt(() => local.setItem(STORE_KEYS.sportsFavorites, JSON.stringify({ state: stores.sportsFavorites, version: 2 })));
  }
  for (const [key, text] of stores.uiLayout) attempt(() => local.setItem(key, text));
  if (failures.length > 0) throw failures[0];
}
