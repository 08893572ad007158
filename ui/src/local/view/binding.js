import {
  localLibrary, localTmdbKey, removeScannedFolder, setOnScreenPosters, useLocalLibrary, useScannedFolders,
} from '../instance.js';
import { groupLocal, sortGroups } from '../groups.js';
import { extractEpisodeNumber } from '../parse.js';

// The local store, scan and matching functions the screen calls, by the
// names its services use (see services.js), over the page's one library.

const store = () => localLibrary().store;
const scanner = () => localLibrary().scanner;
const tmdb = () => localLibrary().tmdb;
const records = () => localLibrary().records;

/** A pick of the identify search, with the ids and runtime of its details, applied to the entries of one title. */
async function identifyApply(list, result, mediaType, key) {
  const details = await tmdb().identifyDetails(key, result.id, mediaType);
  const match = {
    tmdbId: result.id,
    imdbId: details.imdbId ?? null,
    poster: result.poster ?? null,
    backdrop: result.backdrop ?? null,
    title: result.title || list[0]?.title,
    year: result.year ?? list[0]?.year ?? null,
    overview: result.overview ?? null,
    rating: result.rating ?? null,
    runtime: details.runtime ?? null,
  };
  await scanner().applyIdentifyMatch(list, match, mediaType);
  return match;
}

export const featureServices = Object.freeze({
  useLocalLibrary,
  useScannedFolders,
  useScanStatus: () => scanner().ui((state) => state),
  ensureLocalLibraryLoaded: () => store().ensureLocalLibraryLoaded(),
  groupLocal,
  sortGroups,
  extractEpisodeNumber,
  updateLocalEntries: (...args) => store().updateLocalEntries(...args),
  updateLocalEntryPath: (...args) => store().updateLocalEntryPath(...args),
  markEntriesAvailability: (...args) => store().markEntriesAvailability(...args),
  removeLocalEntries: (...args) => store().removeLocalEntries(...args),
  removeLocalEntry: (id) => store().removeLocalEntry(id),
  undoLocalChange: () => store().undoLocalChange(),
  onUndoChange: (listener) => store().onUndoChange(listener),
  relocateScannedFolder: (...args) => store().relocateScannedFolder(...args),
  removeScannedFolder,
  localEntryToStoredMovie: (entry) => records().localEntryToStoredMovie(entry),
  localGroupToStoredSeries: (group) => records().localGroupToStoredSeries(group),
  localEntryToStoredEpisode: (...args) => records().localEntryToStoredEpisode(...args),
  localEntryToVodPlayInfo: (...args) => records().localEntryToVodPlayInfo(...args),
  syncLocalLibrary: (key) => scanner().syncLocalLibrary(key),
  checkInterruptedScan: () => scanner().checkInterruptedScan(),
  addFolderWithDialog: (type) => scanner().addFolderWithDialog(type),
  rescanFolder: (path) => scanner().rescanFolder(path),
  resumeScan: () => scanner().resumeScan(),
  dismissInterruptedScan: () => scanner().dismissInterruptedScan(),
  pauseScan: () => scanner().pauseScan(),
  cancelScan: () => scanner().cancelScan(),
  answerNfoPrompt: (mode) => scanner().answerNfoPrompt(mode),
  refreshMetadata: (list) => scanner().refreshMetadata(list),
  identifySearch: ({ key, query, mediaType, signal }) => tmdb().identifySearch(key, query, mediaType, signal),
  identifyApply,
  fetchTmdbCast: (key, type, id) => tmdb().fetchTmdbCast(key, type, id),
  fetchTmdbSeason: (key, id, season) => tmdb().fetchTmdbSeason(key, id, season),
  tmdbKey: localTmdbKey,
  setOnScreenPosters,
});
