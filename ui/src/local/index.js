// The local library feature's door: what other features and the app root may use.

// The local library screen, and the services it is given in tests and hosts.
export { default as LocalLibraryView } from './view/LocalLibraryView.jsx';
export { LocalServicesProvider } from './view/services.js';
