import { fetchProxy } from './fetchProxy.js';
import { storage } from './storage.js';
import { Bridge } from './player.js';
import { installDebug, setDebugLoggingEnabled } from './debug.js';
import { readStoredSetting } from './settingsFile.js';

/** Installs `window.storage`, `window.debug` and `window.mpv`, once per page. */
export function initPolyfills() {
  if (window.__polyfillsInitialized) return;
  window.__polyfillsInitialized = true;
  window.storage = storage;
  installDebug(false);
  window.mpv = Bridge;
  readStoredSetting('debugLoggingEnabled')
    .then((on) => {
      if (on === true) setDebugLoggingEnabled(true);
    })
    .catch(() => {});
}

window.fetchProxy = fetchProxy;
try {
  initPolyfills();
} catch {
  // Feature code checks for the globals it needs.
}

export { Bridge, REDIRECT_CONTROLS_TO_CAST, applyAspectRatio } from './player.js';
export { getAspectRatioLabel, ASPECT_PRESETS } from './aspect.js';
export { debouncedUpdateSettings, flushDebouncedSettings } from './settingsFile.js';
export { initAppCloseListener, registerOnAppClose, unregisterOnAppClose } from './closeListener.js';
export { initWindowSync, stopWindowSync } from './windowSync.js';
export { resolveSubAssOverride } from './subtitleStyle.js';
export { rewriteTsToM3u8, guessCastMimeType } from './castMedia.js';
export {
  setUserSubtitleChoice, getUserSubtitleChoice, clearUserSubtitleChoice, userSubtitleChoiceTrackId,
  decideSubtitleAutoSelect,
} from './subtitleChoice.js';
export { debugLog, logToShell, logError } from './debug.js';
export { stripSettingsCredentials } from './settingsSecrets.js';
