// The Cast feature's door: the title bar's Cast control and the cast load.
export { default as CastControl, default as CastButton } from './CastControl.jsx';
export { castLoad, followCastStatus } from './castLoad.js';
