import { getCurrentWindow } from '../shell/window.js';
import { flushDebouncedSettings } from './settingsFile.js';

const hooks = new Set();
let listening = null;

// The native side hides the window to the tray without asking the page; a
// request that reaches the page means the window is going.
async function onCloseRequested() {
  // Every hook runs, each on its own: a failing one must not keep the window open or skip the others.
  await Promise.all([...hooks].map(async (hook) => {
    try {
      await hook();
    } catch {
      // nothing more can be done while closing
    }
  }));
  try {
    await flushDebouncedSettings();
  } catch {
    // nothing more can be done about a failed write while closing
  }
}

/** Subscribes once to the main window's close request. */
export function initAppCloseListener() {
  if (!listening) {
    listening = getCurrentWindow()
      .onCloseRequested(onCloseRequested)
      .catch(() => {
        listening = null;
      });
  }
  return listening;
}

/** Adds a callback run when the window is asked to close; answers the function that removes it again. */
export function registerOnAppClose(callback) {
  hooks.add(callback);
  initAppCloseListener();
  return () => unregisterOnAppClose(callback);
}

export function unregisterOnAppClose(callback) {
  hooks.delete(callback);
}
