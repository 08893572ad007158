// The Nuvio feature's door: what other features and the app root may use.

// Provider scripts: the plugin store, the script streams of a title and how they are marked.
export {
  useNuvioPluginStore, startNuvioPlugins, fetchScriptStreams, setPluginPushLink, observeSandboxStarts,
} from './scripts/nuvioPlugins.js';
export { isScriptStream, SCRIPT_ADDON_PREFIX, groupByRepository } from './scripts/results.js';
