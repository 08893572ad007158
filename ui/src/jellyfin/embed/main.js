// The script Kemra injects into every document of the embedded Jellyfin page.
// It runs in a foreign page: it imports nothing outside this folder.
import { createCapture } from './capture.js';
import { createDiagnostics } from './diag.js';
import { kemraRewriteAuthHeader } from './identity.js';
import { installLinkInterception } from './links.js';
import { createLogQueue, installConsoleCapture, installDevtoolsHotKey, installErrorCapture } from './log.js';
import { createNavigation } from './nav.js';
import { createNetworkHooks } from './network.js';
import { canPlayTypeAnswer } from './profile.js';
import { createSession } from './session.js';
import { createTracks } from './tracks.js';

function installCanPlayType(win) {
  const proto = win.HTMLMediaElement?.prototype;
  if (!proto || proto.canPlayType.__kemraPatched) return;
  const builtIn = proto.canPlayType;
  const canPlayType = function canPlayType(type) {
    try {
      const answer = canPlayTypeAnswer(type);
      if (answer) return answer;
    } catch {
      // The browser's own answer below.
    }
    return builtIn.call(this, type);
  };
  canPlayType.__kemraPatched = true;
  proto.canPlayType = canPlayType;
}

function storageOf(win) {
  try {
    return win.localStorage;
  } catch {
    const memory = new Map();
    return { getItem: (k) => memory.get(k) ?? null, setItem: (k, v) => memory.set(k, String(v)), removeItem: (k) => memory.delete(k) };
  }
}

/** Installs everything once per document; answers false when it was already installed. */
export function start(win) {
  if (win.__kemraJfHooked) return false;
  win.__kemraJfHooked = true;
  const logs = createLogQueue({ win, debug: Boolean(win.__KEMRA_DEBUG_LOGGING__) });
  installConsoleCapture(win, logs);
  installErrorCapture(win, logs);
  installDevtoolsHotKey(win, logs);
  win.__kemraSetDebugLogging = (enabled) => {
    logs.setDebug(enabled);
    win.__KEMRA_DEBUG_LOGGING__ = Boolean(enabled);
    if (enabled) logs.push('INFO', ['[Jellyfin Embed] Debug logging enabled']);
  };
  const identity = {
    appVersion: typeof win.__KEMRA_APP_VERSION__ === 'string' ? win.__KEMRA_APP_VERSION__ : '',
    deviceName: typeof win.__KEMRA_DEVICE_NAME__ === 'string' ? win.__KEMRA_DEVICE_NAME__ : '',
  };
  win.kemraRewriteAuthHeader = (value) => kemraRewriteAuthHeader(value, identity);
  const diagnostics = createDiagnostics({ log: (...args) => win.console?.log?.(...args) });
  const storage = storageOf(win);
  const session = createSession({ win, diag: diagnostics.diag });
  const tracks = createTracks(session, { storage });

  win.console?.log?.('[Kemra Jellyfin bridge] injected');
  try {
    win.dispatchEvent(new win.CustomEvent('kemra-jellyfin-bridge-ready'));
  } catch {
    // No listener depends on it.
  }
  diagnostics.diag('injected');

  createNetworkHooks({ session, tracks, identity }).install();
  installCanPlayType(win);
  const capture = createCapture(session, tracks, { storage, tail: diagnostics.tail });
  capture.install();
  win.__kemraJfReenable = () => capture.reenable();
  win.__kemraOnPlaybackEnded = (targetItemId) => capture.onPlaybackEnded(targetItemId);
  installLinkInterception(win);
  const navigation = createNavigation(win);
  win.__kemraJfNav = (action) => navigation.nav(action);
  const whenReady = (fn) => {
    if (win.document.readyState === 'loading') win.document.addEventListener('DOMContentLoaded', fn, { once: true });
    else fn();
  };
  // The script runs before the document has a root to observe.
  whenReady(() => {
    navigation.install();
    tracks.install();
  });
  return true;
}
