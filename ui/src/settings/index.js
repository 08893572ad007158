export { useSettingsStore } from './store.js';
export { loadSettingsIntoStore } from './load.js';
export { persistSettings } from './persist.js';
export { getCachedSettings } from './cachedSettings.js';
export { normalizeStoredSettings, clampMaxSearchResults } from './normalize.js';
export {
  SETTINGS_DEFAULTS, DEFAULT_CUSTOM_THEME, DEFAULT_SUBTITLE_SETTINGS, DEFAULT_PHONE_REMOTE_CONFIG,
} from './defaults.js';
