// The addons feature's door: what other features and the app root may use.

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
