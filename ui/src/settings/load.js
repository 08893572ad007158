import i18n from '../i18n/index.js';
import { isSupportedLanguage } from '../i18n/languages.js';
import { readMirror, writeMirror } from '../platform/mirror.js';
import { stripSettingsCredentials } from '../platform/settingsSecrets.js';
import {
  APPEARANCE_MIRROR_KEYS, DEFAULT_CONTROLLER_CHORDS, DEFAULT_CONTROLLER_MAPPINGS, DEFAULT_KEYBOARD_CONTROLLER_MAPPINGS,
  DEFAULT_SUBTITLE_SETTINGS, RUNTIME_KEYS, SETTINGS_DEFAULTS, SETTING_KEYS, TIMESHIFT_DEFAULT_BYTES, copyOf, defaultOf,
} from './defaults.js';
import {
  clampMaxSearchResults, clampStalkerCategoryCacheMinutes, clampStalkerVodPageConcurrency, clampTransparentGuideHeight,
  clampTransparentGuideOpacity, cleanUserAgent, isPlainObject, loadPhoneRemoteConfig, normalizeStoredSettings,
} from './normalize.js';
import { persistSettings } from './persist.js';
import { useSettingsStore } from './store.js';
import { DEFAULT_THEME, isKnownTheme } from '../theme/themeIds.js';

const absent = (value) => value === undefined || value === null;
const text = (value) => (typeof value === 'string' ? value : '');
const nonEmptyText = (value) => typeof value === 'string' && value !== '';

// Keys the load sets by rules of their own instead of the general fallback.
const SET_SEPARATELY = new Set([
  'language', 'savedLayoutState', 'customThemeConfig', 'savedCustomThemes', 'theme', 'appFontFamily',
  'appCustomFontBase64', 'appCustomFontFormat', 'appCustomFontName', ...RUNTIME_KEYS,
]);

// Keys that keep their value from before the load when the file has none.
const KEEP_PRELOAD = new Set([
  'epgProgramFontSize', 'mpvQuality', 'tmdbLanguage', 'defaultCategory', 'controllerRepeatDelayMs',
  'controllerRepeatIntervalMs', 'controllerVisualizerLayout', 'customGamepadProfiles',
]);

const LAID_OVER_DEFAULTS = {
  subtitleSettings: DEFAULT_SUBTITLE_SETTINGS,
  controllerMappings: DEFAULT_CONTROLLER_MAPPINGS,
  keyboardControllerMappings: DEFAULT_KEYBOARD_CONTROLLER_MAPPINGS,
  controllerChords: DEFAULT_CONTROLLER_CHORDS,
};

const TOKEN_KEYS = new Set(['traktAccessToken', 'traktRefreshToken', 'simklAccessToken']);
const TEXT_ONLY_KEYS = new Set([
  'autoBackupDirectory', 'tmdbApiKey', 'posterDbApiKey', 'downloadsPath', 'jellyfinServerUrl',
]);
// Application credentials: the file's own when it names them, else the build's.
const APP_CREDENTIAL_KEYS = new Set(['traktClientId', 'traktClientSecret', 'simklClientId', 'discordApplicationId']);

// One-time changes of defaults, each written together with its marker.
const MIGRATIONS = [
  { marker: 'v3DefaultMigrated', apply: () => ({ modernUiEnabled: 'v3' }) },
  { marker: 'volumePercentDefaultMigrated', apply: () => ({ showVolumePercent: true }) },
  {
    marker: 'subAssOverrideDefaultMigrated',
    apply: (copy) => ({
      subtitleSettings: { ...(isPlainObject(copy.subtitleSettings) ? copy.subtitleSettings : {}), subAssOverride: 'yes' },
    }),
  },
  { marker: 'epgLazyLoadingDefaultMigrated', apply: () => ({ epgLazyLoadingEnabled: true }) },
  { marker: 'collapseSourceCategoriesOnStartupDefaultMigrated', apply: () => ({ collapseSourceCategoriesOnStartup: true }) },
];

function runMigrations(copy) {
  for (const { marker, apply } of MIGRATIONS) {
    if (copy[marker] === true) continue;
    const change = { ...apply(copy), [marker]: true };
    Object.assign(copy, change);
    persistSettings(change);
  }
}

// The stored value of one key as the store takes it.
function loadedValue(key, copy, preload) {
  const value = copy[key];
  if (KEEP_PRELOAD.has(key) && absent(value)) return preload[key];
  if (Object.hasOwn(LAID_OVER_DEFAULTS, key)) {
    return { ...copyOf(LAID_OVER_DEFAULTS[key]), ...(isPlainObject(value) ? value : {}) };
  }
  switch (key) {
    case 'phoneRemoteConfig':
      return loadPhoneRemoteConfig(value);
    case 'maxSearchResults':
      return clampMaxSearchResults(value);
    case 'stalkerVodPageConcurrency':
      return absent(value) ? defaultOf(key) : clampStalkerVodPageConcurrency(value);
    case 'stalkerCategoryCacheMinutes':
      return absent(value) ? defaultOf(key) : clampStalkerCategoryCacheMinutes(value);
    case 'globalLiveTvUserAgent':
      return cleanUserAgent(value);
    // A hand-edited file may hold any number.
    case 'transparentGuideHeight':
      return absent(value) ? defaultOf(key) : clampTransparentGuideHeight(value);
    case 'transparentGuideOverlayOpacity':
    case 'transparentGuideSidebarOpacity':
      return absent(value) ? defaultOf(key) : clampTransparentGuideOpacity(value);
    case 'favoritesMode':
      return ['global', 'perSource', 'both'].includes(value) ? value : 'global';
    case 'channelFontSize':
      if (!absent(value)) return value;
      return !absent(copy.modernUiEnabled) && copy.modernUiEnabled !== 'v3' ? 14 : 12;
    case 'jellyfinEnabled':
      if (!absent(value)) return value;
      return nonEmptyText(copy.jellyfinServerUrl) || nonEmptyText(copy.jellyfinUsername);
    case 'traktTokenExpiresAt':
      return typeof value === 'number' ? value : null;
    case 'epgAutomatchStripTags':
      return Array.isArray(value) ? value.filter((tag) => typeof tag === 'string') : [];
    case 'traktCatalogsEnabled':
      if (isPlainObject(value)) return value;
      return Object.hasOwn(copy, 'traktWatchlistEnabled') ? { watchlist: copy.traktWatchlistEnabled !== false } : {};
    default:
      break;
  }
  if (TOKEN_KEYS.has(key)) return typeof value === 'string' ? value : null;
  if (TEXT_ONLY_KEYS.has(key)) return text(value);
  if (APP_CREDENTIAL_KEYS.has(key)) return nonEmptyText(value) ? value.trim() : defaultOf(key);
  if (absent(value)) return defaultOf(key);
  const fallback = SETTINGS_DEFAULTS[key];
  // A list or object of the wrong shape reads as an empty one.
  if (Array.isArray(fallback) && !Array.isArray(value)) return [];
  if (isPlainObject(fallback) && !isPlainObject(value)) return {};
  return value;
}

function rememberVolume(copy) {
  const volume = Number(copy.savedVolume);
  if (absent(copy.savedVolume) || !Number.isFinite(volume)) return;
  try {
    // The player reads this key as a whole number from 0 to 100.
    const text = String(Math.round(Math.min(100, Math.max(0, volume))));
    if (localStorage.getItem('kemra_volume') === null) localStorage.setItem('kemra_volume', text);
  } catch {
    // the volume falls back to the player's default
  }
}

async function applyLanguage(code) {
  if (!isSupportedLanguage(code)) return;
  useSettingsStore.setState({ language: code });
  if (i18n.language !== code) await i18n.changeLanguage(code);
}

async function applyStored(stored, mirror) {
  const copy = normalizeStoredSettings(stored);
  runMigrations(copy);
  rememberVolume(copy);

  const preload = useSettingsStore.getState();
  const next = {};
  for (const key of SETTING_KEYS) {
    if (!SET_SEPARATELY.has(key)) next[key] = loadedValue(key, copy, preload);
  }
  next.savedLayoutState = mirror.savedLayoutState ?? copy.savedLayoutState ?? null;
  const customThemeConfig = isPlainObject(copy.customThemeConfig) ? copy.customThemeConfig : mirror.customThemeConfig;
  if (isPlainObject(customThemeConfig)) next.customThemeConfig = customThemeConfig;
  next.appFontFamily = nonEmptyText(copy.appFontFamily) ? copy.appFontFamily : 'inter';
  next.appCustomFontBase64 = text(copy.appCustomFontBase64);
  next.appCustomFontFormat = text(copy.appCustomFontFormat);
  next.appCustomFontName = text(copy.appCustomFontName);
  next.savedCustomThemes = Array.isArray(copy.savedCustomThemes) ? copy.savedCustomThemes : [];
  next.theme = copy.theme ?? (isKnownTheme(mirror.theme) ? mirror.theme : DEFAULT_THEME);
  useSettingsStore.setState(next);
  await applyLanguage(copy.language);

  writeMirror({
    ...readMirror(),
    ...Object.fromEntries(APPEARANCE_MIRROR_KEYS.map((key) => [key, next[key] ?? mirror[key]])),
  });

  if (copy.timeshiftMigrationCheck !== true) {
    if (copy.timeshiftEnabled === true) {
      persistSettings({ timeshiftMigrationCheck: true });
    } else {
      useSettingsStore.setState({ timeshiftEnabled: true, timeshiftCacheBytes: TIMESHIFT_DEFAULT_BYTES });
      persistSettings({ timeshiftEnabled: true, timeshiftCacheBytes: TIMESHIFT_DEFAULT_BYTES, timeshiftMigrationCheck: true });
    }
  }
}

// An older install kept its layout only in the mirror.
function applyMirrorOnly(mirror) {
  const next = { savedLayoutState: mirror.savedLayoutState };
  if (isKnownTheme(mirror.theme)) next.theme = mirror.theme;
  for (const key of APPEARANCE_MIRROR_KEYS) {
    const value = mirror[key];
    const empty = absent(value) || value === '' || (Array.isArray(value) && value.length === 0);
    if (!empty) next[key] = copyOf(value);
  }
  useSettingsStore.setState(next);
}

// Credentials joined in from the vault do not make a file that holds nothing.
function holdsStoredKeys(stored) {
  const clean = stripSettingsCredentials(stored);
  if (isPlainObject(clean.subtitleSettings) && Object.keys(clean.subtitleSettings).length === 0) {
    delete clean.subtitleSettings;
  }
  return Object.keys(clean).length > 0;
}

async function load() {
  const storage = typeof window === 'undefined' ? undefined : window.storage;
  if (!storage) return;
  try {
    const answer = await storage.getSettings();
    const stored = isPlainObject(answer?.data) ? answer.data : {};
    const mirror = readMirror();
    if (holdsStoredKeys(stored)) await applyStored(stored, mirror);
    else if (!absent(mirror.savedLayoutState)) applyMirrorOnly(mirror);
  } catch {
    // The store keeps its values from before the load; the program runs on.
  }
}

let loading = null;

/** Copies the stored settings into the settings store, once per page. Always ends with `layoutSettingsLoaded`. */
export function loadSettingsIntoStore() {
  if (!loading) {
    loading = load().finally(() => useSettingsStore.setState({ layoutSettingsLoaded: true }));
  }
  return loading;
}
