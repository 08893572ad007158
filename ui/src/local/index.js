// The local library feature's door: what the app root, the bootstrap and
// other features may use.
export {
  configureLocalLibrary, localLibrary, ensureLocalLibraryLoaded, readLocalLibrary, readScannedFolders, removeScannedFolder,
  useLocalLibrary, useScannedFolders, localTmdbKey, setOnScreenPosters,
} from './instance.js';
export { groupLocal, sortGroups, localShowKey } from './groups.js';
export { parseFilename, extractEpisodeNumber, isVideoFile, episodeLabel, parseForFolder } from './parse.js';
export { readNfo } from './nfo.js';
export { isTmdbMismatch } from './tmdb.js';
export { identifyQuery } from './scan.js';
export { displayImage } from './records.js';
export { normalizePath, isUnderFolder } from './paths.js';

// The local library screen, and the services it is given in tests and hosts.
export { default as LocalLibraryView } from './view/LocalLibraryView.jsx';
export { LocalServicesProvider } from './view/services.js';
