// Controller input on the page: native pads, the web view's pads and the
// keyboard bound as a controller, all ending in the TV focus's actions.
export { useControllerInput, useKeyboardController } from './hooks.js';
export {
  performControllerAction, trackChordModifier, clearChordModifiers, chordActionFor, onButtonObserved, onStickObserved,
  notifyButtonObserved, notifyStickObserved, setButtonCapture, normalizeDeviceName, rememberNativeDevice, isNativeDevice,
  gamepadDebugLog, suspendKeyboardController,
} from './pipeline.js';
export { stickScroll } from './stickScroll.js';
export { keyLabel, keyIdOf } from './keyboard.js';
export {
  DEFAULT_CONTROLLER_MAPPINGS, DEFAULT_CONTROLLER_CHORDS, DEFAULT_KEYBOARD_MAPPINGS, STANDARD_BUTTON_ORDER, SONY_BUTTON_ORDER,
} from './tables.js';
export {
  ControllersSettings, ControllerPreview, GamepadRemapWizard, makeQrDataUrl, applyRemoteServerState, createServerRuns,
  MAPPABLE_BUTTONS, CONTROLLER_ACTIONS, CHORD_MODIFIERS, CHORD_BUTTONS, REMAP_STEPS,
} from './settings/index.js';
