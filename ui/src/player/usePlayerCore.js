import { useSettingsStore } from '../settings/store.js';
import { debugLog } from '../platform/debug.js';
import { playbackServices } from './services.js';
import { usePlayback } from './usePlayback.js';
import { usePlayerState } from './usePlayerState.js';

/** The main window's player: its state mirror and the playback core over it, mounted once by the app root. */
export function usePlayerCore({ onEndFile, syncMpvGeometry, notifyMainLoaded } = {}) {
  const settingsLoaded = useSettingsStore((state) => state.layoutSettingsLoaded === true);
  const timeshiftEnabled = useSettingsStore((state) => state.timeshiftEnabled !== false);
  const timeshiftCacheBytes = useSettingsStore((state) => state.timeshiftCacheBytes);
  const mpvListeners = usePlayerState({ settingsLoaded, timeshiftEnabled, timeshiftCacheBytes, onEndFile, log: debugLog });
  return usePlayback({ syncMpvGeometry, notifyMainLoaded, mpvListeners, services: playbackServices, log: debugLog });
}
