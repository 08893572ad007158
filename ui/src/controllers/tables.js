// Button names of the web view's gamepads, and the default tables (the
// settings own them; they are offered here under the controller names).
export {
  DEFAULT_CONTROLLER_MAPPINGS, DEFAULT_CONTROLLER_CHORDS,
  DEFAULT_KEYBOARD_CONTROLLER_MAPPINGS as DEFAULT_KEYBOARD_MAPPINGS,
} from '../settings/defaults.js';

export const STANDARD_BUTTON_ORDER = Object.freeze([
  'south', 'east', 'west', 'north', 'left_bumper', 'right_bumper', 'left_trigger', 'right_trigger', 'select', 'start',
  'left_stick_click', 'right_stick_click', 'dpad_up', 'dpad_down', 'dpad_left', 'dpad_right', 'guide', 'touchpad',
]);

export const SONY_BUTTON_ORDER = Object.freeze([
  'west', 'south', 'east', 'north', 'left_bumper', 'right_bumper', 'left_trigger', 'right_trigger', 'select', 'start',
  'left_stick_click', 'right_stick_click', 'guide', 'touchpad', 'dpad_up', 'dpad_down', 'dpad_left', 'dpad_right',
]);

const SONY_IDS = ['054c', 'dualsense', 'wireless controller', 'playstation'];

/** The order table of a browser gamepad: Sony's layout for Sony pads without the standard mapping. */
export function buttonOrderFor(pad) {
  const id = String(pad?.id ?? '').toLowerCase();
  return pad?.mapping !== 'standard' && SONY_IDS.some((part) => id.includes(part)) ? SONY_BUTTON_ORDER : STANDARD_BUTTON_ORDER;
}

export const buttonNameOf = (order, index) => order[index] ?? `button_${index}`;

export const DPAD_BUTTONS = new Set(['dpad_up', 'dpad_down', 'dpad_left', 'dpad_right']);
export const CHORD_MODIFIERS = new Set(['left_bumper', 'right_bumper', 'left_trigger', 'right_trigger']);
