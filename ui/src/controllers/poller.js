// The web view's own gamepads, read once per animation frame, for pads the
// native listeners do not handle.
import {
  controllerSettings, controllerState, gamepadDebugLog, inputAllowed, isClaimedBrowserPad, notifyButtonObserved,
  notifyStickObserved, performControllerAction, profileFor, resolveButtonAction, trackChordModifier,
} from './pipeline.js';
import { dispatchControllerAction } from '../navigation/index.js';
import { stickScroll } from './stickScroll.js';
import { buttonNameOf, buttonOrderFor } from './tables.js';

const PRESS_THRESHOLD = 0.35;
export const DIRECTION_REPEAT_AFTER_MS = 280;
export const DIRECTION_REPEAT_EVERY_MS = 120;
const SUMMARY_EVERY_MS = 2000;

const isPressed = (button) => (typeof button === 'number'
  ? button > PRESS_THRESHOLD : Boolean(button?.pressed) || Number(button?.value) > PRESS_THRESHOLD);
const axis = (pad, index) => Number(pad.axes?.[index]) || 0;
const fixed = (n) => (Number.isFinite(n) ? n.toFixed(2) : '-');

/** The d-pad direction of a hat on axis 9, for pads without the standard mapping. */
export function hatDirection(value) {
  if (!(value >= -1.05 && value <= 1.05)) return null;
  if (value <= -0.8) return 'dpad_up';
  if (value >= -0.55 && value <= -0.3) return 'dpad_right';
  if (value >= 0.08 && value <= 0.22) return 'dpad_down';
  if (value >= 0.55 && value <= 0.85) return 'dpad_left';
  return null;
}

function stickDirection(x, y, d) {
  if (y < -d) return 'dpad_up';
  if (y > d) return 'dpad_down';
  if (x < -d) return 'dpad_left';
  if (x > d) return 'dpad_right';
  return null;
}

export function createPollerState() {
  return { pressed: new Map(), held: null, lastSummary: -Infinity };
}

function readButtons(pad, index, device, order, state, settings) {
  (pad.buttons ?? []).forEach((button, b) => {
    const key = `${index}_btn_${b}`;
    const down = isPressed(button);
    const was = state.pressed.get(key);
    if (down && was === undefined) {
      const name = buttonNameOf(order, b);
      if (controllerState.capture) {
        state.pressed.set(key, name);
        controllerState.capture({ buttonIndex: b, buttonCode: name, rawLabel: `Button ${b}`, isPressed: true, deviceName: device });
        return;
      }
      const profile = profileFor(device, settings) ?? {};
      const mapped = profile[name] ?? profile[String(b)];
      const used = typeof mapped === 'string' && mapped !== '' ? mapped : name;
      state.pressed.set(key, used);
      notifyButtonObserved(used, `Button ${b} (${used})`, device);
      trackChordModifier(used, true);
      if (settings.controllerEnabled && inputAllowed(settings)) performControllerAction(resolveButtonAction(used, settings));
    } else if (!down && was !== undefined) {
      state.pressed.delete(key);
      trackChordModifier(was, false);
    }
  });
}

// One held direction serves every pad: it acts when it starts and repeats while held.
function readDirection(found, state, settings, now) {
  const { direction, hat, x, y, hatValue, index, device } = found;
  const fields = () => `idx=${index} dir=${direction} ax0=${fixed(x)} ax1=${fixed(y)} hat=${hat ? fixed(hatValue) : '-'}`;
  const act = settings.controllerEnabled && inputAllowed(settings);
  const mapped = settings.controllerMappings?.[direction] ?? direction;
  if (!state.held || state.held.direction !== direction) {
    state.held = { direction, start: now, last: now };
    if (hat) notifyButtonObserved(direction, direction.toUpperCase(), device);
    gamepadDebugLog(`poller dir start: ${fields()}`);
    if (act) performControllerAction(mapped);
    return;
  }
  if (now - state.held.start >= DIRECTION_REPEAT_AFTER_MS && now - state.held.last >= DIRECTION_REPEAT_EVERY_MS) {
    state.held.last = now;
    if (hat) notifyButtonObserved(direction, direction.toUpperCase(), device);
    gamepadDebugLog(`poller dir repeat: ${fields()}`);
    if (act) dispatchControllerAction(mapped);
  }
}

/**
 * One frame over the web view's gamepads; answers the pads seen as
 * `GamepadInfo`-shaped entries. `now` is a monotonic time in ms.
 */
export function pollFrame(gamepads, state, now, settings = controllerSettings()) {
  const seen = [];
  const diagnostics = [];
  const d = Number(settings.controllerDeadzone);
  let direction = null;
  [...(gamepads ?? [])].forEach((pad, index) => {
    if (!pad) return;
    const device = pad.id || `Gamepad ${index + 1}`;
    seen.push({ id: index, name: device, is_connected: true, uuid: pad.id });
    const order = buttonOrderFor(pad);
    const claimed = isClaimedBrowserPad(device);
    if (!claimed) readButtons(pad, index, device, order, state, settings);

    const x = axis(pad, 0);
    const y = axis(pad, 1);
    notifyStickObserved('left', x, y, device);
    let found = stickDirection(x, y, d);
    let hat = false;
    const hatValue = pad.mapping !== 'standard' && (pad.axes?.length ?? 0) > 9 ? axis(pad, 9) : NaN;
    if (!found && Number.isFinite(hatValue)) {
      found = hatDirection(hatValue);
      hat = Boolean(found);
    }
    if (!claimed && found && !direction) direction = { direction: found, hat, x, y, hatValue, index, device };
    diagnostics.push(`idx=${index} mapping=${pad.mapping || '-'} buttons=${pad.buttons?.length ?? 0} axes=${pad.axes?.length ?? 0} `
      + `[${(pad.axes ?? []).map((a) => fixed(Number(a))).join(',')}] ls=${fixed(x)},${fixed(y)} hat=${fixed(hatValue)} `
      + `dir=${found ?? '-'} claimed=${claimed}`);

    const rx = axis(pad, 2);
    const useAxis5 = pad.mapping !== 'standard' && Math.abs(axis(pad, 3) + 1) <= 0.05 && typeof pad.axes?.[5] === 'number';
    const ry = useAxis5 ? axis(pad, 5) : axis(pad, 3);
    notifyStickObserved('right', rx, ry, device);
    if (!claimed && settings.controllerEnabled && inputAllowed(settings) && (Math.abs(rx) > d || Math.abs(ry) > d)) stickScroll(rx, ry, d);
  });
  if (direction) readDirection(direction, state, settings, now);
  else state.held = null;
  if (diagnostics.length > 0 && now - state.lastSummary >= SUMMARY_EVERY_MS) {
    state.lastSummary = now;
    gamepadDebugLog(`poller: ${diagnostics.join(' | ')}`);
  }
  return seen;
}
