// The page's ready-made operations on the library, one object of named
// functions beside the library database object `db`.

import { db } from '../libraryDb.js';
import { createContext } from './context.js';
import { createCustomGroups } from './customGroups.js';
import { createDvr } from './dvr.js';
import { createHistory } from './history.js';
import { createMaintenance } from './maintenance.js';
import { createMetadataWrites } from './metadataWrites.js';
import { createOrganisation } from './organisation.js';
import { createPlaylists } from './playlists.js';
import { createWatchlist } from './watchlist.js';

/**
 * The access functions over one library database. `options` replace the
 * clock, the bridge, local storage, the window event target, the local media
 * library and the id maker (see createContext); tests pass their own.
 */
export function createLibraryAccess(database, options = {}) {
  const ctx = createContext(database, options);
  const access = {
    ...createMaintenance(ctx),
    ...createOrganisation(ctx),
    ...createDvr(ctx),
    ...createWatchlist(ctx),
    ...createHistory(ctx),
    ...createPlaylists(ctx),
    ...createCustomGroups(ctx),
    ...createMetadataWrites(ctx),
  };
  // The names other parts of the page know these functions by.
  Object.assign(access, {
    deleteSourceLiveData: access.clearSourceData,
    deleteSourceVodData: access.clearVodData,
    bulkUpdateChannels: access.updateChannelsBatch,
    updateFailoverMemberPriorities: access.updateFailoverMembersBatch,
    updateCustomGroupChannelOrder: access.updateCustomGroupChannelsBatch,
    recordVodHistory: access.recordVodWatch,
    updateVodProgress: access.updateVodWatchProgress,
    getVodProgress: access.getVodWatchProgress,
    // The local media library is connected once the app has started it.
    provideLocalLibrary: (library) => {
      ctx.localLibrary = library;
    },
  });
  return Object.freeze(access);
}

/** The page's access functions on `kemra.db`. */
export const libraryAccess = createLibraryAccess(db);

export { db };
