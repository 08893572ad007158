import { useEffect } from 'react';
import { useSettingsStore } from '../../settings/store.js';

const FOLLOWED = {
  'kemra:category-settings-changed': ['showAllChannels', 'showFavorites', 'showWatchlist', 'showRecentlyViewed'],
  'kemra:vod-navigation-settings-changed': ['showVodAll', 'showVodFavorites', 'showVodPlaylists', 'showVodLocal', 'showVodRecent'],
};

/**
 * What the panel does once when it opens: hands the stored object to
 * `onStored` (for the values the settings store does not hold; an empty one
 * when it cannot be read), finishes the
 * design migration when it has not run, and pushes the time-shift cache size
 * to the player. While open it follows the settings other features announce.
 */
export function usePanelLoading(onStored) {
  useEffect(() => {
    let open = true;
    Promise.resolve()
      .then(() => window.storage?.getSettings())
      .then((answer) => answer?.data ?? {}, () => ({}))
      .then((stored) => { if (open) onStored(stored); });
    const store = useSettingsStore.getState();
    if (store.v3DefaultMigrated !== true) {
      useSettingsStore.setState({ modernUiEnabled: 'v3', v3DefaultMigrated: true });
      Promise.resolve().then(() => window.storage?.updateSettings({ modernUiEnabled: 'v3', v3DefaultMigrated: true })).catch(() => {});
    }
    store.setTimeshiftCacheBytes(store.timeshiftCacheBytes);

    const listeners = Object.entries(FOLLOWED).map(([name, keys]) => {
      const listener = (event) => {
        const detail = event?.detail ?? {};
        const changed = Object.fromEntries(keys.filter((key) => detail[key] !== undefined).map((key) => [key, detail[key]]));
        if (Object.keys(changed).length > 0) useSettingsStore.setState(changed);
      };
      window.addEventListener(name, listener);
      return [name, listener];
    });
    const onHeight = (event) => {
      const height = Number(event?.detail?.height);
      if (Number.isFinite(height)) useSettingsStore.setState({ transparentGuideHeight: height });
    };
    window.addEventListener('kemra:transparent-guide-height-changed', onHeight);
    return () => {
      open = false;
      for (const [name, listener] of listeners) window.removeEventListener(name, listener);
      window.removeEventListener('kemra:transparent-guide-height-changed', onHeight);
    };
  }, [onStored]);
}
