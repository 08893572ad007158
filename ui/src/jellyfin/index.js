// The Jellyfin feature's door: the bridge wrappers, the settings pane and the Jellyfin tab's view.
export {
  authenticateJellyfin, clearJellyfinLogFile, closeJellyfinEmbed, confirmJellyfinPlayback, getAppVersion,
  getJellyfinDeviceId, isJellyfinEmbedOpen, jellyfinEmbedNav, notifyJellyfinPlaybackEnded, openJellyfinDevtools,
  openJellyfinEmbed, openJellyfinLogDir, openJellyfinLogFile, reenableJellyfinEmbed, resizeJellyfinEmbed,
  setJellyfinDebugLogging, setJellyfinEmbedVisible,
} from './bridge.js';
export { default as JellyfinSettings } from './JellyfinSettings.jsx';
export { default as JellyfinView } from './JellyfinView.jsx';
