import { isSupportedLanguage, DEFAULT_LANGUAGE } from '../i18n/languages.js';
import {
  DEFAULT_CUSTOM_THEME, MIRROR_FIRST_KEYS, MIRROR_TRUTHY_KEYS, PRELOAD_DEFAULTS, SETTING_KEYS, copyOf, defaultOf,
} from './defaults.js';
import { loadPhoneRemoteConfig } from './normalize.js';

const absent = (value) => value === undefined || value === null;

/**
 * The settings store's values before the stored file is read: the defaults,
 * with the mirrored values of the keys that start from the mirror, so the first
 * render already shows the user's choices.
 */
export function initialSettings({ mirror = {}, currentLanguage, documentTheme } = {}) {
  const state = {};
  for (const key of SETTING_KEYS) {
    state[key] = Object.hasOwn(PRELOAD_DEFAULTS, key) ? PRELOAD_DEFAULTS[key] : defaultOf(key);
    const value = mirror[key];
    if (MIRROR_TRUTHY_KEYS.has(key)) {
      if (value) state[key] = copyOf(value);
    } else if (MIRROR_FIRST_KEYS.has(key) && !absent(value)) {
      state[key] = copyOf(value);
    }
  }
  state.oledBlack = Boolean(mirror.oledBlack);
  state.phoneRemoteConfig = loadPhoneRemoteConfig(mirror.phoneRemoteConfig);

  if (isSupportedLanguage(mirror.language)) state.language = mirror.language;
  else state.language = currentLanguage || DEFAULT_LANGUAGE;
  state.theme = mirror.theme || documentTheme || state.theme;
  state.customThemeConfig = absent(mirror.customThemeConfig) ? { ...DEFAULT_CUSTOM_THEME } : copyOf(mirror.customThemeConfig);
  state.layoutSettingsLoaded = false;
  return state;
}
