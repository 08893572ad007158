// What the Nuvio page reads of the Nuvio client and its provider scripts, in
// one place: the page's services, and the home-layout editor as the Nuvio
// settings show it.
import { createElement } from 'react';
import {
  HomeLayoutEditor, NuvioPinDialog, fetchScriptStreams, markNuvioEpisodeWatched, nuvioEpisodeProgress, startNuvioContinueWatching,
  useNuvioAddonStore, useNuvioAuthStore, useNuvioCollectionStore, useNuvioContinueWatchingStore, useNuvioLibraryStore,
  useNuvioPluginStore,
} from '../nuvio/index.js';
import { NuvioTab } from './settingsPanel/NuvioTab.jsx';

const services = {
  useAuthStore: useNuvioAuthStore,
  useAddonStore: useNuvioAddonStore,
  useCollectionStore: useNuvioCollectionStore,
  usePluginStore: useNuvioPluginStore,
  useLibraryStore: useNuvioLibraryStore,
  useContinueWatchingStore: useNuvioContinueWatchingStore,
  fetchScriptStreams,
  startContinueWatching: startNuvioContinueWatching,
  episodeProgress: nuvioEpisodeProgress,
  markEpisodeWatched: markNuvioEpisodeWatched,
  PinDialog: NuvioPinDialog,
};

function NuvioLayoutEditor() {
  return createElement(HomeLayoutEditor, { services });
}

/** The slots of the Nuvio settings screen: the home-layout editor. */
export const NUVIO_SETTINGS_SLOTS = Object.freeze({ HomeLayoutEditor: NuvioLayoutEditor });

function NuvioPageSettings() {
  return createElement(NuvioTab, { slots: NUVIO_SETTINGS_SLOTS });
}

export const NUVIO_SERVICES = Object.freeze({ ...services, SettingsView: NuvioPageSettings });
