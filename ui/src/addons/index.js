// The addons feature's door: the Stremio addon protocol, the installed
// Stremio addons, a title's stream list and its badges, shared by the Stremio
// and Nuvio pages and the app root.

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

// What a title's detail view adds to its meta: the addons' full meta and TMDB's cast, trailer and recommendations.
export {
  useAddonDetailMetadata, loadDetailMetadata, findTmdbTitle, DETAIL_CAST_LIMIT, DETAIL_RECOMMENDATION_LIMIT,
} from './detailMetadata.js';

// Stream badges: rule files, matching, colours and sizes, and their display.
export {
  parseBadgeSource, compileBadgeRules, compileBadgePattern, matchStreamBadges, isLightColor, formatVideoSize,
  fileSizeBadge, badgeColors, convertColor, convertPattern, FILE_SIZE_BADGE_COLOR, MATCH_TEXT_LIMIT,
} from './badges/rules.js';
export {
  normalizeBadgeSources, importBadgeSource, toggleBadgeSource, removeBadgeSource, fetchBadgeRuleFile,
} from './badges/sources.js';
export { defaultSource, defaultSourceUrl, FALLBACK_TABLE } from './badges/builtIn.js';
export { StreamBadge, StreamBadgeList } from './badges/StreamBadges.jsx';
export {
  default as BadgeSettings, STREMIO_BADGE_KEYS, NUVIO_BADGE_KEYS, BADGE_SCALE,
} from './badges/BadgeSettings.jsx';

// The "Strem Playback" settings (settings tab "strem" and the Stremio page's Settings view).
export { default as StremPlaybackPanel, STREM_PLAYBACK_DEFAULTS } from './settings/StremPlaybackPanel.jsx';

// Which installed addon a stored layout or collection reference means.
export {
  isAggregatorAddon, isMetadataAddon, addonMatchesReference, findSourceAddon, layoutKeyMatchesCatalogKey,
  layoutKeyMatchesCatalog,
} from './classify/classify.js';
