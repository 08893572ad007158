// The scrobbling feature's door: the page-wide service, the Trakt catalogues,
// the player driver and the settings panes.
export { getScrobbler, getTraktCatalogs } from './services.js';
