// The panel's tabs in sidebar order; titles come from the settings dictionary
// under "tabs.<id>".
export const SETTINGS_TABS = Object.freeze([
  'sources', 'livetv', 'playback', 'metadata', 'subtitles', 'strem', 'nuvio', 'jellyfin', 'discord', 'theme', 'ui',
  'optimization', 'navigation', 'startup', 'scrobbling', 'simkl', 'cache', 'security', 'proxy', 'debug', 'shortcuts',
  'controllers', 'export-import', 'about',
]);

export const DEFAULT_TAB = 'sources';

export const tabOrDefault = (tab) => (SETTINGS_TABS.includes(tab) ? tab : DEFAULT_TAB);

export const FULLSCREEN_KEY = 'settings_fullscreen';

export function readFullscreen() {
  try {
    return globalThis.localStorage?.getItem(FULLSCREEN_KEY) === 'true';
  } catch {
    return false;
  }
}

export function storeFullscreen(on) {
  try {
    globalThis.localStorage?.setItem(FULLSCREEN_KEY, on ? 'true' : 'false');
  } catch {
    // the choice then only lasts while the page runs
  }
}
