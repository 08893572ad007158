// The Stremio feature's door: what other features and the app root may use.

// The Stremio account: its stores, the sync, the watched-episodes field and the dialog.
export {
  useStremioAuthStore, useStremioLibraryStore, useStremioWatchHistoryStore, startStremioSync, getStremioAccount,
  stremioHistorySink, stremioWatch, encodeStremioWatched, decodeStremioWatched, StremioAccountDialog,
} from './account/index.js';

// The Stremio page and its views.
export { default as StremioPage } from './page/StremioPage.jsx';
// Home's Trakt rows, made over the Trakt catalogues the app root hands in.
export { createTraktRows } from './page/TraktRows.jsx';
