// The page's one Stremio account, over the shell's HTTP service, the OS
// credential vault, the library and the installed addons. The addon store
// pushes its list to the account through the link set here.
import i18n from '../../i18n/index.js';
import { mapBackendError } from '../../i18n/mapBackendError.js';
import { lazyLibraryAccess } from '../../library/access/lazy.js';
import { vault } from '../../platform/vault.js';
import { fetchMeta, useStremioAddonStore } from '../../addons/index.js';
import { bindStoreToAppKv } from '../../vod/index.js';
import { createStremioAccount } from './account.js';
import { addonStoreLink } from './addonLink.js';
import { createStremioApi } from './client.js';

const history = lazyLibraryAccess([
  'recordVodWatch', 'updateVodWatchProgress', 'recordEpisodeWatch', 'deleteEpisodeHistory', 'removeFromRecentlyWatched',
  'getBulkMovieProgress',
]);

const account = createStremioAccount({
  api: createStremioApi(),
  vault,
  storage: typeof window !== 'undefined' ? window.localStorage : undefined,
  bindStoreToAppKv,
  history,
  addons: addonStoreLink(useStremioAddonStore, fetchMeta),
  t: (key, options) => i18n.t(key, options),
  mapError: mapBackendError,
});

useStremioAddonStore.getState().setAccountLink(account.addonLink);

export const { useStremioAuthStore, useStremioLibraryStore, useStremioWatchHistoryStore } = account;

/** The start-up sync: once the key and the stored lists are read; nothing while signed out. */
export const startStremioSync = () => account.startSync();

/** The account store's state now (`authKey`, `syncProgress`, `syncPlaybackProgress` ...). */
export const getStremioAccount = () => useStremioAuthStore.getState();

/** The watch history's state now, as the player's progress sinks read it. */
export const stremioHistorySink = () => useStremioWatchHistoryStore.getState();

const watch = () => useStremioWatchHistoryStore.getState();

/** What the app root records while Stremio items play. */
export const stremioWatch = {
  recordMovieWatch: (...args) => watch().recordMovieWatch(...args),
  updateMovieProgress: (...args) => watch().updateMovieProgress(...args),
  recordEpisodeStart: (...args) => watch().recordEpisodeStart(...args),
  updateEpisodeProgress: (...args) => watch().updateEpisodeProgress(...args),
};
