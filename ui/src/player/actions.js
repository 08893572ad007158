// The player screen's actions, declared once. Keys, mouse buttons 3 and 4,
// window events and remote or controller input all dispatch them by name.

export const DEFAULT_SHORTCUTS = Object.freeze({
  toggleShortcutsOverlay: '/',
  togglePlay: ' ',
  toggleMute: 'm',
  toggleStats: 'i',
  toggleFullscreen: 'f',
  selectSubtitle: 'j',
  selectAudio: 'a',
  // Older names kept so stored overrides still show; never dispatched.
  cycleSubtitle: 'j',
  cycleAudio: 'a',
  toggleGuide: 'g',
  toggleLiveTV: 'l',
  toggleTransparentGuide: 'z',
  toggleCategories: 'c',
  toggleSettings: ',',
  toggleSports: 'u',
  toggleDvr: 'r',
  toggleCalendar: 't',
  toggleNuvio: 'n',
  toggleStrem: 'x',
  toggleJellyfin: 'k',
  toggleEpgView: 'e',
  focusSearch: 's',
  close: 'Escape',
  seekForward: 'ArrowRight',
  seekBackward: 'ArrowLeft',
  layoutMain: '1',
  layoutPip: '2',
  layoutBigBottom: '3',
  layout2x2: '4',
  channelUp: 'ArrowUp',
  channelDown: 'ArrowDown',
  replayLastStream: 'q',
  mouseBackNavigation: 'MouseBack',
  // The player's picture-in-picture button names this key; any other action bound to it comes first.
  togglePip: 'p',
});

// The first action in this order whose key matches wins.
export const ACTION_ORDER = Object.freeze([
  'toggleShortcutsOverlay', 'togglePlay', 'toggleMute', 'toggleStats', 'toggleFullscreen', 'selectSubtitle',
  'selectAudio', 'toggleGuide', 'toggleLiveTV', 'toggleTransparentGuide', 'toggleCategories', 'toggleSettings',
  'toggleSports', 'toggleDvr', 'toggleCalendar', 'toggleNuvio', 'toggleStrem', 'toggleJellyfin', 'toggleEpgView',
  'focusSearch', 'close', 'seekForward', 'seekBackward', 'layoutMain', 'layoutPip', 'layoutBigBottom', 'layout2x2',
  'channelUp', 'channelDown', 'replayLastStream', 'mouseBackNavigation', 'togglePip',
]);

// Views the toggle actions open, or close back to "none".
export const VIEW_TOGGLES = Object.freeze({
  toggleSports: 'sports',
  toggleDvr: 'dvr',
  toggleCalendar: 'calendar',
  toggleNuvio: 'nuvio',
  toggleStrem: 'stremio',
  toggleJellyfin: 'jellyfin',
});

export const LAYOUT_ACTIONS = Object.freeze({
  layoutMain: 'main',
  layoutPip: 'pip',
  layoutBigBottom: 'bigbottom',
  layout2x2: '2x2',
});

export const MOUSE_BUTTON_KEYS = Object.freeze({ 3: 'MouseBack', 4: 'MouseForward' });

/** The key bound to an action: the user's override, else the default. */
export function bindingOf(action, overrides) {
  const own = overrides && typeof overrides === 'object' ? overrides[action] : undefined;
  return typeof own === 'string' && own !== '' ? own : DEFAULT_SHORTCUTS[action];
}

const CODE_ALIASES = { '/': ['Slash', 'NumpadDivide'], ',': ['Comma'], ' ': ['Space'] };

/** Whether a pressed key (event key and physical code) matches a binding. */
export function keyMatches(binding, key, code = '') {
  if (typeof binding !== 'string' || binding === '') return false;
  if (key === binding) return true;
  if (binding.length === 1 && typeof key === 'string' && key.length === 1 && key.toLowerCase() === binding.toLowerCase()) {
    return true;
  }
  if (!code || binding.length !== 1) return false;
  if (/^[a-z]$/i.test(binding)) return code === `Key${binding.toUpperCase()}`;
  if (/^\d$/.test(binding)) return code === `Digit${binding}` || code === `Numpad${binding}`;
  return (CODE_ALIASES[binding] ?? []).includes(code);
}

/** The action a key press dispatches, or null. */
export function actionForKey(key, code, overrides) {
  return ACTION_ORDER.find((action) => keyMatches(bindingOf(action, overrides), key, code)) ?? null;
}

const KEY_LABELS = {
  ' ': 'Space',
  MouseBack: 'Mouse Back (X1)',
  MouseForward: 'Mouse Forward (X2)',
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  Escape: 'Esc',
  Control: 'Ctrl',
  Meta: 'Cmd',
};

/** How a key is shown to the user. */
export function keyLabel(key) {
  if (typeof key !== 'string' || key === '') return '';
  if (KEY_LABELS[key]) return KEY_LABELS[key];
  return key.length === 1 ? key.toUpperCase() : key;
}

// The overlay's groups, in order, with the English fallback of each label.
export const OVERLAY_GROUPS = Object.freeze([
  ['playback', 'Playback', [
    ['togglePlay', 'Play / Pause'], ['toggleMute', 'Mute / Unmute'], ['seekForward', 'Seek Forward 10s'],
    ['seekBackward', 'Seek Backward 10s'], ['selectSubtitle', 'Select Subtitle'], ['selectAudio', 'Select Audio Track'],
    ['toggleFullscreen', 'Toggle Fullscreen'], ['toggleStats', 'Stream Statistics'], ['replayLastStream', 'Replay Last Stream'],
  ]],
  ['navigation', 'Navigation', [
    ['channelUp', 'Next Stream / Channel Up'], ['channelDown', 'Previous Stream / Channel Down'],
    ['focusSearch', 'Focus Search'], ['close', 'Close / Back / Exit Fullscreen'],
  ]],
  ['interface', 'Interface', [
    ['toggleShortcutsOverlay', 'Shortcuts Overlay Guide'], ['toggleLiveTV', 'Toggle Live TV Guide'],
    ['toggleGuide', 'Toggle EPG Guide'], ['toggleTransparentGuide', 'Toggle Transparent Guide'],
    ['toggleCategories', 'Toggle Categories'], ['toggleDvr', 'Toggle DVR'], ['toggleSports', 'Toggle Sports'],
    ['toggleCalendar', 'Toggle TV Calendar'], ['toggleSettings', 'Toggle Settings'], ['toggleEpgView', 'Toggle EPG View'],
    ['mouseBackNavigation', 'Back Navigation (Mouse Button)'],
  ]],
  ['layout', 'Layout', [
    ['layoutMain', 'Layout: Main View'], ['layoutPip', 'Layout: Picture in Picture'],
    ['layoutBigBottom', 'Layout: Big + Bottom Bar'], ['layout2x2', 'Layout: 2×2 Grid'],
  ]],
]);

// The settings tab's groups and their actions, in order.
export const SETTINGS_TAB_GROUPS = Object.freeze([
  ['playback', ['togglePlay', 'seekForward', 'seekBackward', 'toggleMute', 'selectSubtitle', 'selectAudio',
    'toggleFullscreen', 'replayLastStream']],
  ['navigation', ['channelUp', 'channelDown']],
  ['interface', ['toggleShortcutsOverlay', 'toggleLiveTV', 'toggleGuide', 'toggleTransparentGuide', 'toggleCategories',
    'toggleDvr', 'toggleSports', 'toggleCalendar', 'toggleSettings', 'toggleStats', 'focusSearch', 'toggleEpgView',
    'close', 'mouseBackNavigation', 'toggleNuvio', 'toggleStrem', 'toggleJellyfin']],
  ['layout', ['layoutMain', 'layoutPip', 'layoutBigBottom', 'layout2x2']],
]);
