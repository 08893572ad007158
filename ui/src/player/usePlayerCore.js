import { useState } from 'react';
import { useSettingsStore } from '../settings/store.js';
import { debugLog } from '../platform/debug.js';
import { playbackServices } from './services.js';
import { usePlayback } from './usePlayback.js';
import { usePlayerState } from './usePlayerState.js';

/**
 * The main window's player: its state mirror and the playback core over it,
 * mounted once by the app root, which hands in `addToRecentChannels(channel)`,
 * the guide data's recent list each channel that starts goes to.
 */
export function usePlayerCore({ onEndFile, addToRecentChannels, syncMpvGeometry, notifyMainLoaded } = {}) {
  const settingsLoaded = useSettingsStore((state) => state.layoutSettingsLoaded === true);
  const timeshiftEnabled = useSettingsStore((state) => state.timeshiftEnabled !== false);
  const timeshiftCacheBytes = useSettingsStore((state) => state.timeshiftCacheBytes);
  const mpvListeners = usePlayerState({ settingsLoaded, timeshiftEnabled, timeshiftCacheBytes, onEndFile, log: debugLog });
  const [services] = useState(() => ({ ...playbackServices, addToRecentChannels }));
  return usePlayback({ syncMpvGeometry, notifyMainLoaded, mpvListeners, services, log: debugLog });
}
