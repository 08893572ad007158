// What the Stremio page uses of the addon client and the account, in one
// place: the views import these names from here.
export {
  useStremioAddonStore, fetchCatalog, peekCatalog, fetchMeta, AddonManager, StreamList, StremPlaybackPanel, useAddonDetailMetadata,
} from '../../addons/index.js';
export {
  useStremioAuthStore, useStremioWatchHistoryStore, useStremioLibraryStore, StremioAccountDialog, accountInitial,
} from '../account/index.js';
