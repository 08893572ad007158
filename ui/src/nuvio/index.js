// The Nuvio feature's door: what other features and the app root may use.

// The service client: account, profiles, the profile's addons and
// collections, the sync, the progress sink and the settings panel.
export {
  useNuvioAuthStore, useNuvioAddonStore, useNuvioCollectionStore, nuvioApi, nuvioAccountReady, startNuvioSync,
  nuvioAccountSink, pushNuvioProgress, linkNuvioPluginStore, linkedPluginStore, NuvioSettingsView,
  NUVIO_STREAM_DEFAULTS, useNuvioLibraryStore, useNuvioContinueWatchingStore, startNuvioContinueWatching,
  nuvioEpisodeProgress, markNuvioEpisodeWatched, NUVIO_URL_KEY, NUVIO_KEY_KEY,
} from './client/index.js';
