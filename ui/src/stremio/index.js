// The Stremio feature's door: what other features and the app root may use.

// The Stremio page and its views.
export { default as StremioPage } from './page/StremioPage.jsx';
