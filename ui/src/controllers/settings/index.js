// The Controllers tab of the settings screen and the pieces it is made of.
export { default as ControllersSettings } from './ControllersSettings.jsx';
export { default as ControllerPreview, previewLayoutFor } from './ControllerPreview.jsx';
export { default as GamepadRemapWizard } from './GamepadRemapWizard.jsx';
export { makeQrDataUrl } from './qr.js';
export { applyRemoteServerState, createServerRuns } from './remoteServer.js';
export {
  MAPPABLE_BUTTONS, CONTROLLER_ACTIONS, CHORD_MODIFIERS, CHORD_BUTTONS, REMAP_STEPS,
} from './tables.js';
