// The scrobbling feature's door: the page-wide service, the Trakt catalogues,
// the player driver and the settings panes.
export { getScrobbler, getTraktCatalogs } from './services.js';
export { default as TraktSettings } from './panes/TraktSettings.jsx';
export { default as SimklSettings } from './panes/SimklSettings.jsx';
export { default as TraktCatalogDialog } from './TraktCatalogDialog.jsx';
export { createScrobbleDriver } from './driver.js';
export { traktHomeRows } from './homeRows.js';
