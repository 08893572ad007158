// Custom playlists: composing a block's channels, the playlist editor and the
// M3U export (its module is loaded only when an export runs).
export {
  composeCategoryChannels, compareChannels, sortByOrderRule, readCategoryChannels,
} from './compose.js';
export { default as PlaylistEditor } from './PlaylistEditor.jsx';
export { exportPlaylistFile } from './saveExport.js';
export const loadPlaylistExport = () => import('./export.js');
