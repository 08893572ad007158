// The on-demand feature's door: what other features and the app root use.

// Metadata: TMDB, TVmaze, rating posters and the enrichment of library rows.
export * from './metadata/index.js';

// The Movies and Series pages, and the text order the on-demand lists share.
export { default as VodPage, STALKER_SEARCH } from './browser/VodPage.jsx';
export { compareText, textCollator } from './browser/textOrder.js';
