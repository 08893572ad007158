// The playback, cache and navigation tabs, handed their values from the stores
// and the panel's stored-only values.
import { useCallback, useMemo } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { CacheTimeshiftSettings, PlaybackSettings } from '../../player/settings/index.js';
import NavigationSettings from '../../preferences/NavigationSettings.jsx';
import { useSportsSettingsStore } from '../../sports/index.js';

const STORE_KEYS = [
  'playerEngine', 'hdrTonemapToSdr', 'showHdrQuickToggle', 'mpvQuality', 'showLoadingScreen', 'useEventBasedReconnect',
  'stallDetectionEnabled', 'streamWatchdogSeconds', 'streamMaxRetries', 'castEnabled', 'castRewriteTs',
  'externalPlayerPath', 'externalPlayerReuse', 'popoutStopMain', 'popoutAlwaysOnTop', 'popoutHwdecEnabled',
  'popoutMpvParamsEnabled', 'popoutMpvParams', 'skipIntroAutoSkip', 'skipIntroTimerSeconds', 'catchupStartPadding',
  'catchupEndPadding', 'catchupContinuePlaying', 'vodAutoPlayNextEpisode', 'vodShowSourceBadge', 'blurUnwatchedEpisodes',
  'useScrollwheelSeek', 'useScrollwheelSeekInvert',
];
const pick = (state, keys) => Object.fromEntries(keys.map((key) => [key, state[key]]));

// Keys the settings store's own setters save at once (their writes answer the outcome).
const STORE_SETTERS = {
  playerEngine: (value) => useSettingsStore.getState().setPlayerEngine(value),
  mpvQuality: (value) => useSettingsStore.getState().setMpvQuality(value),
  showHdrQuickToggle: (value) => useSettingsStore.getState().setShowHdrQuickToggle(value),
  hdrTonemapToSdr: (value) => {
    const write = useSettingsStore.getState().setHdrTonemapToSdr(value);
    Promise.resolve()
      .then(() => globalThis.window?.mpv?.applyHdrSettings?.(value))
      .catch(() => {});
    return write;
  },
};

export function PlaybackTab({ initialSubTab, storedOnly, onChange }) {
  const stored = useSettingsStore(useShallow((state) => pick(state, STORE_KEYS)));
  const autoSwapDeadStreams = useSportsSettingsStore((state) => state.autoSwapDeadStreams === true);
  const values = useMemo(() => ({
    ...stored, mpvParams: storedOnly?.mpvParams ?? '', mpvHwdecEnabled: storedOnly?.mpvHwdecEnabled !== false,
  }), [stored, storedOnly]);
  const change = useCallback((key, value) => (STORE_SETTERS[key] ? STORE_SETTERS[key](value) : onChange(key, value)), [onChange]);
  return (
    <PlaybackSettings initialSubTab={initialSubTab} values={values} onChange={change} autoSwapDeadStreams={autoSwapDeadStreams} />
  );
}

export function CacheTab() {
  const s = useSettingsStore(useShallow((state) => ({
    enabled: state.timeshiftEnabled !== false,
    bytes: state.timeshiftCacheBytes,
    offset: state.liveBufferOffset,
  })));
  // The player state hook follows the stored size, so a running player takes it at once.
  const change = (timeshiftEnabled, timeshiftCacheBytes, liveBufferOffset) => useSettingsStore.getState()
    .setTimeshiftSettings({ timeshiftEnabled, timeshiftCacheBytes, liveBufferOffset });
  return <CacheTimeshiftSettings enabled={s.enabled} bytes={s.bytes} offset={s.offset} onChange={change} />;
}

const CATEGORY_KEYS = ['showAllChannels', 'showFavorites', 'showWatchlist', 'showRecentlyViewed'];
const VOD_KEYS = ['showVodAll', 'showVodFavorites', 'showVodPlaylists', 'showVodLocal', 'showVodRecent'];

export function NavigationTab({ initialSubTab, onChange }) {
  const hidden = useUIStore(useShallow((state) => ({ navHiddenTabs: state.navHiddenTabs, epgHiddenButtons: state.epgHiddenButtons })));
  const categories = useSettingsStore(useShallow((state) => pick(state, CATEGORY_KEYS)));
  const vod = useSettingsStore(useShallow((state) => pick(state, VOD_KEYS)));
  return (
    <NavigationSettings
      initialSubTab={initialSubTab}
      navHiddenTabs={hidden.navHiddenTabs}
      epgHiddenButtons={hidden.epgHiddenButtons}
      onNavHiddenTabsChange={(list) => onChange('navHiddenTabs', list)}
      onEpgHiddenButtonsChange={(list) => onChange('epgHiddenButtons', list)}
      categories={categories}
      onCategoryChange={onChange}
      vod={vod}
      onVodChange={onChange}
    />
  );
}
