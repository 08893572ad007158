// Events of the native controller listeners.
import {
  controllerSettings, controllerState, gamepadDebugLog, inputAllowed, notifyButtonObserved, notifyStickObserved,
  performControllerAction, profileFor, rememberNativeDevice, resolveButtonAction, trackChordModifier,
} from './pipeline.js';
import { stickScroll } from './stickScroll.js';
import { DPAD_BUTTONS } from './tables.js';

export const STICK_RELEASE_MS = 220;

const STICK_VECTORS = {
  dpad_up: [0, -1], dpad_down: [0, 1], dpad_left: [-1, 0], dpad_right: [1, 0],
};

const isStickDerived = (rawLabel, device) => {
  const label = String(rawLabel).toLowerCase();
  return label.includes('leftstick') || label.includes('analog') || String(device).toLowerCase() === 'analog';
};

/** Performs a button's action when navigation is on and input counts. */
export function performButton(button, settings = controllerSettings()) {
  if (!settings.controllerEnabled || !inputAllowed(settings)) return false;
  return performControllerAction(resolveButtonAction(button, settings));
}

/** One "kemra://gamepad" event; `holds` repeats the d-pad. */
export function handleNativeButton(event, { holds, setTimer = setTimeout }) {
  if (!event?.action) return;
  const pressed = event.pressed === true;
  const device = event.gamepad_name || 'Controller';
  rememberNativeDevice(device);
  gamepadDebugLog(`native event: action=${event.action} pressed=${pressed} id=${event.gamepad_id} name=${device}`);
  if (controllerState.capture && pressed) {
    controllerState.capture({ buttonCode: event.action, rawLabel: event.button || event.action, isPressed: true, deviceName: device });
    return;
  }
  const settings = controllerSettings();
  const mapped = profileFor(device, settings)?.[event.action];
  const action = typeof mapped === 'string' && mapped !== '' ? mapped : event.action;
  const rawLabel = event.button || action;
  const stick = isStickDerived(rawLabel, device);
  if (DPAD_BUTTONS.has(action) && !stick) {
    if (pressed) holds.start(action);
    else holds.stop(action);
  }
  if (pressed) {
    if (stick && STICK_VECTORS[action]) {
      const [x, y] = STICK_VECTORS[action];
      notifyStickObserved('left', x, y, device);
      setTimer(() => notifyStickObserved('left', 0, 0, device), STICK_RELEASE_MS);
    } else {
      notifyButtonObserved(action, rawLabel, device);
    }
  }
  trackChordModifier(action, pressed);
  if (pressed) performButton(action, settings);
}

/** One "kemra://gamepad-stick" event (the right stick; its y grows upwards). */
export function handleNativeStick(event) {
  const device = event?.gamepad_name || 'Controller';
  rememberNativeDevice(device);
  const x = Number(event?.x) || 0;
  const y = Number(event?.y) || 0;
  notifyStickObserved('right', x, -y, device);
  const settings = controllerSettings();
  if (settings.controllerEnabled && inputAllowed(settings)) stickScroll(x, -y, Number(settings.controllerDeadzone));
}

const sameEntry = (a, b) => a.name === b.name || a.id === b.id;

/** The list after `get_connected_gamepads`: new entries appended unless one with the same name or id is listed. */
export function appendGamepads(list, found) {
  const next = [...list];
  for (const pad of found ?? []) if (!next.some((known) => sameEntry(known, pad))) next.push(pad);
  return next;
}

/** The list after "kemra://gamepad-status": its pads, then earlier entries it does not name (browser-only pads stay). */
export function replaceGamepads(list, pads) {
  const fresh = Array.isArray(pads) ? pads : [];
  return [...fresh, ...list.filter((known) => !fresh.some((pad) => sameEntry(known, pad)))];
}
