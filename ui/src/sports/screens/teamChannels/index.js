// The team channel screens: the Team Channels dialog and the stream search settings.
export { default as TeamChannelsDialog } from './TeamChannelsDialog.jsx';
export { default as StreamSearchSettingsDialog } from './StreamSearchSettingsDialog.jsx';
export { default as AutoLinkSettingsDialog } from './AutoLinkSettingsDialog.jsx';
