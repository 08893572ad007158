// The on-demand feature's door: what other features and the app root use.

// Metadata: TMDB, TVmaze, rating posters and the enrichment of library rows.
export * from './metadata/index.js';
