// The addons feature's door: the Stremio addon protocol, the installed
// Stremio addons and a title's stream list, shared by the Stremio and Nuvio
// pages and the app root.

// Addresses and the protocol client.
export {
  splitTransportUrl, addonBaseUrl, addonManifestUrl, encodePathSegment, extraArguments, addonResourceUrl,
  addonHasResource, addonConfigureUrl, isWebAddress,
} from './addresses.js';
export {
  createAddonClient, addonClient, fetchAddonJson, fetchAddonManifest, fetchCatalog, peekCatalog, fetchMeta, fetchStreams,
  fetchSubtitles, clearAddonCaches, isErrorPlaceholderName,
} from './client.js';
export { openAddonConfigure } from './configure.js';

// The installed Stremio addons and their manager.
export {
  useStremioAddonStore, createStremioAddonStore, accountAddonEntries, defaultAddonManifests, STREMIO_ADDONS_STORAGE_KEY,
} from './store.js';
export { default as AddonManager } from './AddonManager.jsx';

// A title's stream list.
export {
  STREMIO_STREAM_KEYS, NUVIO_STREAM_KEYS, streamRequest, streamCacheKey, sortStreamsByAddon, addonFilterNames,
  streamTitle, streamSubtitle, canDownloadStream, downloadTitle, pickAutoPlayStream, createStreamCache,
  stremioStreamCache, playAddonStream,
} from './streamList.js';
export { useStreamList } from './useStreamList.js';
export { default as StreamList } from './StreamList.jsx';
