import { getCurrentWindow } from '../shell/window.js';
import { flushDebouncedSettings } from './settingsFile.js';

let hook = null;
let listening = null;

// The native side hides the window to the tray without asking the page; a
// request that reaches the page means the window is going.
async function onCloseRequested() {
  try {
    if (hook) await hook();
  } catch {
    // a failing hook must not keep the window open
  }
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

/** The one callback run when the window is asked to close (a second registration replaces the first). */
export function registerOnAppClose(callback) {
  hook = callback;
  initAppCloseListener();
}

export function unregisterOnAppClose() {
  hook = null;
}
