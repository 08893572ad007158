// The account store, the local library and the watch history, wired to one
// another and to the sync over the parts they are given.
import { createAuthStore } from './authStore.js';
import { bindLibrary, createLibraryStore } from './library.js';
import { createStremioSync } from './sync.js';
import { bindWatchHistory, createWatchHistoryStore } from './watchHistory.js';

/**
 * deps: `api` (the account client), `vault`, `storage` (local storage for
 * the account store), `bindStoreToAppKv`, `history` (the library's watch
 * history functions), `addons` (see createStremioSync), `now`, `t`,
 * `mapError`.
 *
 * Answers the three stores, `ready` (settles once the sign-in key and both
 * stored lists were read), `startSync` () (the sync once ready; nothing while
 * signed out) and `addonLink` (for the addon store's account pushes).
 */
export function createStremioAccount({ api, vault, storage, bindStoreToAppKv, history, addons, now = Date.now, t, mapError }) {
  let sync = null;
  const watch = createWatchHistoryStore({ now, library: history });
  const library = createLibraryStore({
    now, accountWrites: () => sync && { added: sync.libraryAdded, removed: sync.libraryRemoved },
  });
  const { store: auth, ready: keyRead } = createAuthStore({ api, vault, storage, operations: () => sync, t, mapError });
  sync = createStremioSync({ auth, library, watch, api, addons, history, now, t, mapError });

  const ready = Promise.all([
    keyRead,
    bindLibrary(library, bindStoreToAppKv).whenReady,
    bindWatchHistory(watch, bindStoreToAppKv).whenReady,
  ]).then(() => undefined);

  return {
    useStremioAuthStore: auth,
    useStremioLibraryStore: library,
    useStremioWatchHistoryStore: watch,
    ready,
    startSync: () => ready.then(() => sync.syncNow()),
    addonLink: sync.addonLink,
  };
}
