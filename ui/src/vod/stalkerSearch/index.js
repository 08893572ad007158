// The Stalker server search of the Movies and Series pages.
export { default as StalkerServerSearchView } from './StalkerServerSearchView.jsx';
export { searchStalkerServer } from './search.js';
export { useStalkerSearchStore } from './store.js';
