import { DEFAULT_LANGUAGE, isSupportedLanguage } from './languages.js';

export const SETTINGS_MIRROR_KEY = 'app-settings';

/** The language the page starts in: the mirrored setting when it is supported, else English. */
export function readStartLanguage(storage = globalThis.localStorage) {
  try {
    const mirror = JSON.parse(storage.getItem(SETTINGS_MIRROR_KEY));
    if (isSupportedLanguage(mirror?.language)) return mirror.language;
  } catch {
    // An unreadable mirror counts as missing.
  }
  return DEFAULT_LANGUAGE;
}
