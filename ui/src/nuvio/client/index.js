// The Nuvio service client within the Nuvio feature: the account, addon and
// collection stores, the service calls, the start-up sync and the progress
// sink, and the settings panel.
export {
  useNuvioAuthStore, useNuvioAddonStore, useNuvioCollectionStore, nuvioApi, nuvioAccountReady, startNuvioSync,
  nuvioAccountSink, pushNuvioProgress, useNuvioLibraryStore, useNuvioContinueWatchingStore, startNuvioContinueWatching,
  nuvioEpisodeProgress, markNuvioEpisodeWatched,
} from './nuvioAccount.js';
export { linkNuvioPluginStore, linkedPluginStore } from './pluginLink.js';
export { NUVIO_URL_KEY, NUVIO_KEY_KEY } from './connection.js';
export { default as NuvioSettingsView } from './settings/NuvioSettingsView.jsx';
export { NUVIO_STREAM_DEFAULTS } from './settings/StreamSettingsSections.jsx';
