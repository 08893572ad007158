// The Nuvio feature's door: what other features and the app root may use.

// The service client: account, profiles, the profile's addons and
// collections, the sync, the progress sink and the settings panel.
export {
  useNuvioAuthStore, useNuvioAddonStore, useNuvioCollectionStore, nuvioApi, nuvioAccountReady, startNuvioSync,
  nuvioAccountSink, pushNuvioProgress, linkNuvioPluginStore, linkedPluginStore, NuvioSettingsView,
  NUVIO_STREAM_DEFAULTS, useNuvioLibraryStore, useNuvioContinueWatchingStore, startNuvioContinueWatching,
  nuvioEpisodeProgress, markNuvioEpisodeWatched, NUVIO_URL_KEY, NUVIO_KEY_KEY,
} from './client/index.js';

// Provider scripts: the plugin store, the script streams of a title and how they are marked.
export {
  useNuvioPluginStore, startNuvioPlugins, fetchScriptStreams, setPluginPushLink, observeSandboxStarts,
} from './scripts/nuvioPlugins.js';
export { isScriptStream, SCRIPT_ADDON_PREFIX, groupByRepository } from './scripts/results.js';
