// The updates feature's door: what other features may use.
export { default as Changelog } from './Changelog.jsx';
export { useUpdateDialogs } from './updater.js';
