import { getCurrentWindow } from '../shell/window.js';
import { flushDebouncedSettings, readStoredSetting } from './settingsFile.js';

let hook = null;
let listening = null;

async function onCloseRequested(event) {
  try {
    // With minimise-to-tray the native side hides the window instead.
    if ((await readStoredSetting('minimizeToTray')) === true) event.preventDefault();
  } catch {
    // a close goes ahead when the setting cannot be read
  }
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
