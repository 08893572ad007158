// The common path of every controller input: the 60 ms guard, chords, the
// device bookkeeping that tells native pads from browser pads, the observers
// of the settings screen and the remap capture.
import { dispatchControllerAction } from '../navigation/index.js';
import { info } from '../shell/log.js';
import { useSettingsStore } from '../settings/store.js';
import { CHORD_MODIFIERS } from './tables.js';

export const ACTION_GUARD_MS = 60;

export const controllerState = {
  modifiers: [],
  lastRun: new Map(),
  nativeNames: new Set(),
  vendorIds: new Set(),
  nativePadsConnected: false,
  buttonObservers: new Set(),
  stickObservers: new Set(),
  capture: null,
  keyboardSuspended: false,
};

export function resetControllerState() {
  Object.assign(controllerState, { modifiers: [], capture: null, keyboardSuspended: false, nativePadsConnected: false });
  for (const key of ['lastRun', 'nativeNames', 'vendorIds', 'buttonObservers', 'stickObservers']) controllerState[key].clear();
}

// A monotonic clock: a wall clock set back would hold the guard shut until it caught up.
export const monotonicNow = () => performance.now();

/** Runs an action unless the same one ran less than 60 ms ago. */
export function performControllerAction(action) {
  const now = monotonicNow();
  const last = controllerState.lastRun.get(action);
  if (last !== undefined && now - last < ACTION_GUARD_MS) return false;
  controllerState.lastRun.set(action, now);
  dispatchControllerAction(action);
  return true;
}

export function trackChordModifier(button, pressed) {
  if (!CHORD_MODIFIERS.has(button)) return;
  const { modifiers } = controllerState;
  const at = modifiers.indexOf(button);
  if (pressed && at < 0) modifiers.push(button);
  if (!pressed && at >= 0) modifiers.splice(at, 1);
}

export function clearChordModifiers() {
  controllerState.modifiers.length = 0;
}

/** The chord of the most recently pressed, still held modifier with `button`, or null. */
export function chordActionFor(button, chords) {
  const { modifiers } = controllerState;
  if (modifiers.length === 0) return null;
  const action = chords?.[`${modifiers[modifiers.length - 1]}+${button}`];
  return typeof action === 'string' && action !== '' ? action : null;
}

export const controllerSettings = () => useSettingsStore.getState();

/** What a button does now: its chord, else its mapping, else its own name. */
export function resolveButtonAction(button, settings = controllerSettings()) {
  return chordActionFor(button, settings.controllerChords) ?? settings.controllerMappings?.[button] ?? button;
}

/** Whether controller input counts now: background listening is on, or the page has the focus. */
export const inputAllowed = (settings = controllerSettings()) => Boolean(settings.controllerBackgroundListening) || document.hasFocus();

export const normalizeDeviceName = (name) => String(name ?? '').toLowerCase().split('(')[0].trim();

export function rememberNativeDevice(name) {
  controllerState.nativeNames.add(normalizeDeviceName(name));
  const vendor = /\(hid\s*([0-9a-f]{4}):/i.exec(String(name ?? ''));
  if (vendor) controllerState.vendorIds.add(vendor[1].toLowerCase());
}

export function isNativeDevice(id) {
  if (controllerState.nativeNames.has(normalizeDeviceName(id))) return true;
  const vendor = /vendor:\s*([0-9a-f]{4})/i.exec(String(id ?? ''));
  return Boolean(vendor && controllerState.vendorIds.has(vendor[1].toLowerCase()));
}

/**
 * A browser pad is left to the native listeners when they know it; and while
 * any native pad is connected, since the web view names pads its own way and
 * both read the same devices (each press would otherwise act twice).
 */
export const isClaimedBrowserPad = (id) => isNativeDevice(id) || controllerState.nativePadsConnected;

/** The device's profile: by its exact name, else by its normalised name. */
export function profileFor(device, settings = controllerSettings()) {
  const profiles = settings.customGamepadProfiles ?? {};
  return profiles[device] ?? profiles[normalizeDeviceName(device)] ?? null;
}

const notify = (observers, record) => {
  for (const handler of [...observers]) {
    try {
      handler(record);
    } catch {
      // an observer's failure is its own
    }
  }
};

const subscribe = (observers) => (handler) => {
  observers.add(handler);
  return () => observers.delete(handler);
};

export const onButtonObserved = subscribe(controllerState.buttonObservers);
export const onStickObserved = subscribe(controllerState.stickObservers);

export function notifyButtonObserved(action, rawLabel = action, deviceName = 'Gamepad') {
  notify(controllerState.buttonObservers, { action, rawLabel, deviceName });
}

export function notifyStickObserved(stick, x, y, deviceName) {
  notify(controllerState.stickObservers, { stick, x, y, deviceName });
}

export function setButtonCapture(handler) {
  controllerState.capture = typeof handler === 'function' ? handler : null;
}

export function suspendKeyboardController(flag) {
  controllerState.keyboardSuspended = Boolean(flag);
}

export function gamepadDebugLog(text) {
  if (window.__kemraGamepadDebug !== true) return;
  Promise.resolve().then(() => info(`[gamepad-debug] ${text}`)).catch(() => {});
}
