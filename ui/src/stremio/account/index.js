// The Stremio account within the Stremio feature: the account client, the
// watched-episodes field, the three stores with the sync, and the dialog.
export { createStremioApi } from './client.js';
export { decodeStremioWatched, encodeStremioWatched } from './watched.js';
export { createStremioAccount } from './account.js';
export {
  useStremioAuthStore, useStremioLibraryStore, useStremioWatchHistoryStore, startStremioSync, getStremioAccount,
  stremioHistorySink, stremioWatch,
} from './stremioAccount.js';
export { FINISHED_FRACTION } from './watchHistory.js';
export { default as StremioAccountDialog, accountInitial } from './AccountDialog.jsx';
