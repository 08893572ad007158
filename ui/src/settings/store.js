import { create } from 'zustand';
import i18n from '../i18n/index.js';
import { isSupportedLanguage } from '../i18n/languages.js';
import { readMirror } from '../platform/mirror.js';
import {
  DEBOUNCED_KEYS, DEFAULT_CONTROLLER_CHORDS, DEFAULT_CONTROLLER_MAPPINGS, DEFAULT_KEYBOARD_CONTROLLER_MAPPINGS,
  DEFAULT_PHONE_REMOTE_CONFIG, KEYS_WITHOUT_SETTER, SETTING_KEYS, copyOf, setterName,
} from './defaults.js';
import { initialSettings } from './initialState.js';
import {
  clampStalkerCategoryCacheMinutes, clampStalkerVodPageConcurrency, clampTransparentGuideHeight,
  clampTransparentGuideOpacity, cleanUserAgent, mergePhoneRemoteConfig,
} from './normalize.js';
import { persistSettings } from './persist.js';

function announce(name, detail) {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

// Plain setters that also tell features outside the store about the change.
const ANNOUNCED = {
  catchupStartPadding: 'kemra:catchup-settings-changed',
  catchupEndPadding: 'kemra:catchup-settings-changed',
  catchupContinuePlaying: 'kemra:catchup-settings-changed',
  vodAutoPlayNextEpisode: 'kemra:vod-settings-changed',
  vodShowSourceBadge: 'kemra:vod-settings-changed',
  blurUnwatchedEpisodes: 'kemra:vod-settings-changed',
  useScrollwheelSeek: 'kemra:vod-settings-changed',
  useScrollwheelSeekInvert: 'kemra:vod-settings-changed',
  failoverGroupShowSource: 'kemra:livetv-settings-changed',
  failoverAlwaysPlayPrimary: 'kemra:livetv-settings-changed',
  failoverKeepView: 'kemra:livetv-settings-changed',
  showFailoverLiveTvWidget: 'kemra:livetv-settings-changed',
  showFailoverMediaBarWidget: 'kemra:livetv-settings-changed',
};
const ANNOUNCED_EMPTY = {
  streamingCatalogsEnabled: 'kemra:streaming-catalogs-changed',
  streamingNuvioCatalogsEnabled: 'kemra:streaming-catalogs-changed',
  enabledStreamingServices: 'kemra:streaming-catalogs-changed',
  tmdbApiKey: 'kemra:tmdb-key-changed',
};
const RETURNS_WRITE = new Set(['playerEngine', 'mpvQuality', 'hardwareAcceleration']);

const TRAKT_KEYS = {
  traktEnabled: false,
  traktAccessToken: null,
  traktRefreshToken: null,
  traktTokenExpiresAt: null,
  traktScrobbleEnabled: false,
  traktSyncEnabled: false,
  traktCatalogsEnabled: {},
  traktCatalogOrder: [],
  traktCatalogsBeforeAddon: false,
  traktEnabledLists: [],
  traktNuvioCatalogsEnabled: {},
  traktNuvioCatalogOrder: [],
  traktNuvioCatalogsBeforeAddon: false,
  traktNuvioEnabledLists: [],
};
const SIMKL_KEYS = ['simklEnabled', 'simklAccessToken', 'simklScrobbleEnabled'];
const JELLYFIN_KEYS = ['jellyfinEnabled', 'jellyfinTraktScrobbleEnabled', 'jellyfinSimklScrobbleEnabled', 'jellyfinDebugLoggingEnabled'];
const CATEGORY_KEYS = [
  'showAllChannels', 'showFavorites', 'showWatchlist', 'showRecentlyViewed', 'favoritesMode', 'alwaysSortFavoritesAlphabetically',
];
const VOD_NAVIGATION_KEYS = ['showVodAll', 'showVodFavorites', 'showVodPlaylists', 'showVodLocal', 'showVodRecent'];
const RETRY_KEYS = ['streamMaxRetries', 'streamWatchdogSeconds', 'useEventBasedReconnect', 'stallDetectionEnabled', 'showLoadingScreen'];
const TIMESHIFT_KEYS = ['timeshiftEnabled', 'timeshiftCacheBytes', 'liveBufferOffset'];
const AUTO_BACKUP_KEYS = {
  enabled: 'autoBackupEnabled',
  intervalHours: 'autoBackupIntervalHours',
  maxBackups: 'autoBackupMaxBackups',
  directory: 'autoBackupDirectory',
};

const definedFields = (object, keys) => Object.fromEntries(
  keys.filter((key) => object?.[key] !== undefined).map((key) => [key, object[key]]),
);
const presentFields = (object, keys) => Object.fromEntries(
  keys.filter((key) => object && Object.hasOwn(object, key)).map((key) => [key, object[key]]),
);

function plainSetters(set) {
  const setters = {};
  for (const key of SETTING_KEYS) {
    if (KEYS_WITHOUT_SETTER.has(key)) continue;
    setters[setterName(key)] = (value) => {
      set({ [key]: value });
      const write = persistSettings({ [key]: value }, DEBOUNCED_KEYS.has(key));
      if (ANNOUNCED[key]) announce(ANNOUNCED[key], { [key]: value });
      if (ANNOUNCED_EMPTY[key]) announce(ANNOUNCED_EMPTY[key], {});
      return RETURNS_WRITE.has(key) ? write : undefined;
    };
  }
  return setters;
}

function compositeSetters(set, get) {
  const setAndWrite = (fields, debounced = false) => {
    set(fields);
    persistSettings(fields, debounced);
  };
  const resetTo = (key, value) => () => setAndWrite({ [key]: copyOf(value) });

  return {
    async setLanguage(code) {
      if (!isSupportedLanguage(code)) return;
      setAndWrite({ language: code });
      await i18n.changeLanguage(code);
    },
    setTimeshiftCacheBytes(bytes) {
      setAndWrite({ timeshiftCacheBytes: bytes });
      announce('mpv-cache-size-changed', { bytes });
    },
    setTimeshiftSettings(values) {
      const fields = definedFields(values, TIMESHIFT_KEYS);
      if (Object.keys(fields).length > 0) setAndWrite(fields, true);
    },
    updateCustomThemeConfig(partial) {
      setAndWrite({ customThemeConfig: { ...get().customThemeConfig, ...partial } });
    },
    updateAppFont(family, base64 = '', format = '', name = '') {
      setAndWrite({ appFontFamily: family, appCustomFontBase64: base64, appCustomFontFormat: format, appCustomFontName: name });
    },
    setSourceLogoDisplayOverride(sourceId, value) {
      const overrides = { ...get().sourceLogoDisplayOverrides };
      if (value === 'default') delete overrides[sourceId];
      else overrides[sourceId] = value;
      setAndWrite({ sourceLogoDisplayOverrides: overrides });
    },
    setSourceLogoBackgroundOverride(sourceId, value) {
      const overrides = { ...get().sourceLogoBackgroundOverrides };
      if (value === 'default') delete overrides[sourceId];
      else overrides[sourceId] = value;
      setAndWrite({ sourceLogoBackgroundOverrides: overrides });
    },
    setStalkerVodPageConcurrency(value) {
      setAndWrite({ stalkerVodPageConcurrency: clampStalkerVodPageConcurrency(value) });
    },
    setStalkerCategoryCacheMinutes(value) {
      setAndWrite({ stalkerCategoryCacheMinutes: clampStalkerCategoryCacheMinutes(value) });
    },
    setTransparentGuideHeight(value) {
      setAndWrite({ transparentGuideHeight: clampTransparentGuideHeight(value) });
    },
    setTransparentGuideOverlayOpacity(value) {
      setAndWrite({ transparentGuideOverlayOpacity: clampTransparentGuideOpacity(value) });
    },
    setTransparentGuideSidebarOpacity(value) {
      setAndWrite({ transparentGuideSidebarOpacity: clampTransparentGuideOpacity(value) });
    },
    setGlobalLiveTvUserAgent(value) {
      setAndWrite({ globalLiveTvUserAgent: cleanUserAgent(value) });
    },
    // The automatic refresh reads both intervals together, so they are written in one go.
    setRefreshHours({ vodRefreshHours, epgRefreshHours }) {
      setAndWrite({ vodRefreshHours, epgRefreshHours });
    },
    setSubtitleSettings(partial) {
      setAndWrite({ subtitleSettings: { ...get().subtitleSettings, ...partial } }, true);
    },
    setTraktSettings(values) {
      const fields = {};
      for (const [key, empty] of Object.entries(TRAKT_KEYS)) {
        if (values && Object.hasOwn(values, key)) fields[key] = values[key] ?? copyOf(empty);
      }
      if (Object.keys(fields).length > 0) setAndWrite(fields);
    },
    setSimklSettings(values) {
      const fields = definedFields(values, SIMKL_KEYS);
      if (Object.keys(fields).length > 0) setAndWrite(fields);
    },
    setJellyfinSettings(values) {
      const fields = definedFields(values, JELLYFIN_KEYS);
      if (Object.keys(fields).length > 0) setAndWrite(fields);
    },
    setCategorySettings(values) {
      const fields = definedFields(values, CATEGORY_KEYS);
      if (Object.keys(fields).length === 0) return;
      setAndWrite(fields);
      announce('kemra:category-settings-changed', fields);
    },
    setVodNavigationSettings(values) {
      const fields = definedFields(values, VOD_NAVIGATION_KEYS);
      if (Object.keys(fields).length === 0) return;
      setAndWrite(fields);
      announce('kemra:vod-navigation-settings-changed', fields);
    },
    setRetrySettings(values) {
      const fields = presentFields(values, RETRY_KEYS);
      if (Object.keys(fields).length === 0) return;
      setAndWrite(fields, true);
      announce('kemra:retry-settings-changed', fields);
    },
    setAutoBackupSettings(values) {
      const fields = {};
      for (const [name, key] of Object.entries(AUTO_BACKUP_KEYS)) {
        if (values?.[name] !== undefined) fields[key] = values[name];
      }
      if (Object.keys(fields).length > 0) setAndWrite(fields);
      announce('kemra:auto-backup-settings-changed', {});
    },
    resetControllerMappings: resetTo('controllerMappings', DEFAULT_CONTROLLER_MAPPINGS),
    resetKeyboardControllerMappings: resetTo('keyboardControllerMappings', DEFAULT_KEYBOARD_CONTROLLER_MAPPINGS),
    resetControllerChords: resetTo('controllerChords', DEFAULT_CONTROLLER_CHORDS),
    resetPhoneRemoteConfig: resetTo('phoneRemoteConfig', DEFAULT_PHONE_REMOTE_CONFIG),
    saveCustomGamepadProfile(name, mapping) {
      setAndWrite({ customGamepadProfiles: { ...get().customGamepadProfiles, [name]: mapping } });
    },
    deleteCustomGamepadProfile(name) {
      const profiles = { ...get().customGamepadProfiles };
      delete profiles[name];
      setAndWrite({ customGamepadProfiles: profiles });
    },
    setPhoneRemoteConfig(partial) {
      setAndWrite({ phoneRemoteConfig: mergePhoneRemoteConfig(get().phoneRemoteConfig, partial) });
    },
  };
}

function documentTheme() {
  if (typeof document === 'undefined') return null;
  return document.documentElement.getAttribute('data-theme');
}

/** The page's settings store: every setting, with a setter for those the screens change. */
export const useSettingsStore = create((set, get) => ({
  ...initialSettings({ mirror: readMirror(), currentLanguage: i18n.language, documentTheme: documentTheme() }),
  ...plainSetters(set),
  ...compositeSetters(set, get),
}));

export default useSettingsStore;
