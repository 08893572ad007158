// The Jellyfin feature's door: the bridge wrappers and the settings pane.
export {
  clearJellyfinLogFile, openJellyfinDevtools, openJellyfinLogDir, openJellyfinLogFile, setJellyfinDebugLogging,
} from './bridge.js';
export { default as JellyfinSettings } from './JellyfinSettings.jsx';
