import { isSupportedLanguage } from '../i18n/languages.js';
import { DEFAULT_PHONE_REMOTE_CONFIG, SETTINGS_DEFAULTS, SETTING_KEYS, copyOf } from './defaults.js';
import { isKnownTheme } from '../theme/themeIds.js';

export const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// Flags read as stored, whatever their type.
const FLAGS_TAKEN_AS_STORED = new Set([
  'layoutSettingsLoaded', 'epgAutomatchCleanNames', 'epgAutomatchEnabledOnly', 'channelLogoRoundEdges',
  'separateDownloadFolders', 'keyboardControllerEnabled',
]);

export const FLAG_KEYS = SETTING_KEYS.filter(
  (key) => typeof SETTINGS_DEFAULTS[key] === 'boolean' && !FLAGS_TAKEN_AS_STORED.has(key),
);

export const NUMBER_KEYS = [
  'timeshiftCacheBytes', 'liveBufferOffset', 'maxSearchResults', 'sourceFontSize', 'channelInfoOverlayFontSize',
  'channelInfoOverlayLogoSize', 'channelInfoOverlayBoxWidth', 'channelInfoOverlayOpacity', 'overlayAutohideTimer',
  'customScrollbarWidth', 'widgetScale', 'widgetBgOpacity', 'sportsScale', 'sportsBgOpacity', 'channelLogoSize',
  'epgVisibleHours', 'catchupStartPadding', 'catchupEndPadding', 'autoBackupIntervalHours', 'autoBackupMaxBackups',
  'traktTokenExpiresAt', 'streamMaxRetries', 'streamWatchdogSeconds', 'channelFontSize', 'categoryFontSize',
  'epgTitleFontSize', 'epgBodyFontSize', 'epgProgramFontSize', 'uiScale', 'transparentGuideHeight',
  'transparentGuideOverlayOpacity', 'transparentGuideSidebarOpacity', 'stremioBadgeSize', 'nuvioBadgeSize',
  'controllerDeadzone', 'remoteControlPort', 'controllerRepeatDelayMs', 'controllerRepeatIntervalMs',
  'stalkerVodPageConcurrency', 'stalkerCategoryCacheMinutes', 'vodRefreshHours', 'epgRefreshHours', 'epgSyncConcurrency',
];

const ALLOWED_TEXTS = {
  trailerSource: ['source', 'tmdb'],
  trailerPlayerMode: ['embedded', 'popout', 'external'],
};

const absent = (value) => value === undefined || value === null;

/**
 * A copy of a stored settings object with wrongly typed values made harmless:
 * a flag that is not a boolean reads as false, a number that does not convert
 * falls back to its default, and an unknown theme, language or trailer choice
 * is dropped. The file itself is left as it is.
 */
export function normalizeStoredSettings(stored) {
  const copy = { ...stored };
  for (const key of FLAG_KEYS) {
    if (!absent(copy[key]) && typeof copy[key] !== 'boolean') copy[key] = false;
  }
  for (const key of NUMBER_KEYS) {
    const value = copy[key];
    if (absent(value) || (typeof value === 'number' && Number.isFinite(value))) continue;
    const converted = Number(value);
    copy[key] = Number.isFinite(converted) ? converted : undefined;
  }
  if (Object.hasOwn(copy, 'theme') && !isKnownTheme(copy.theme)) delete copy.theme;
  if (Object.hasOwn(copy, 'language') && !isSupportedLanguage(copy.language)) delete copy.language;
  for (const [key, allowed] of Object.entries(ALLOWED_TEXTS)) {
    if (Object.hasOwn(copy, key) && !allowed.includes(copy[key])) delete copy[key];
  }
  return copy;
}

export function clampMaxSearchResults(value) {
  return typeof value === 'number' && Number.isFinite(value) ? Math.min(5000, Math.max(50, Math.round(value))) : 1000;
}

// The transparent guide's height is a share of the window from the bottom up:
// below a quarter the channel list has no room.
export const TRANSPARENT_GUIDE_HEIGHT_RANGE = Object.freeze([25, 100]);
export const TRANSPARENT_GUIDE_OPACITY_RANGE = Object.freeze([0, 100]);

/** A value brought into [low, high]; one that is not a number counts as 0 first. */
export function clampToRange(value, [low, high]) {
  const number = Number(value);
  return Math.min(high, Math.max(low, Number.isFinite(number) ? number : 0));
}

export const clampTransparentGuideHeight = (value) => clampToRange(value, TRANSPARENT_GUIDE_HEIGHT_RANGE);
export const clampTransparentGuideOpacity = (value) => clampToRange(value, TRANSPARENT_GUIDE_OPACITY_RANGE);

export function clampStalkerVodPageConcurrency(value) {
  const rounded = Math.round(Number(value));
  if (!Number.isFinite(rounded) || rounded === 0) return 4;
  return Math.min(12, Math.max(1, rounded));
}

export function clampStalkerCategoryCacheMinutes(value) {
  const rounded = Math.round(Number(value));
  if (!Number.isFinite(rounded)) return 0;
  return Math.min(10080, Math.max(0, rounded));
}

// Control characters (CR and LF among them) would break the request header the value goes into.
const CONTROL_CHARACTERS = /\p{Cc}/gu;

/** A user agent as it may be sent: any text, without control characters; anything else reads as empty. */
export function cleanUserAgent(value) {
  return typeof value === 'string' ? value.replace(CONTROL_CHARACTERS, '') : '';
}

const NESTED_LAYOUT_GROUPS = ['cornerButtons', 'centerButtons', 'layout'];

/** A phone-remote layout laid over another, its button groups and switches merged one level deeper. */
export function mergePhoneRemoteConfig(base, partial) {
  const result = { ...copyOf(base), ...copyOf(partial) };
  for (const group of NESTED_LAYOUT_GROUPS) {
    if (isPlainObject(partial?.[group])) result[group] = { ...copyOf(base?.[group] ?? {}), ...copyOf(partial[group]) };
    else result[group] = copyOf(base?.[group] ?? {});
  }
  return result;
}

/** A stored phone-remote layout as the program uses it: over the default, or the default when not an object. */
export function loadPhoneRemoteConfig(stored) {
  return isPlainObject(stored) ? mergePhoneRemoteConfig(DEFAULT_PHONE_REMOTE_CONFIG, stored) : copyOf(DEFAULT_PHONE_REMOTE_CONFIG);
}
