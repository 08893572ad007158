// The "strem" tab's screen. The app root also shows it as the Stremio page's
// Settings view, so it stays out of the panel's lazily loaded chunk.
import { useMemo } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { invoke } from '../../shell/core.js';
import { STREM_PLAYBACK_DEFAULTS, StremPlaybackPanel } from '../../addons/index.js';
import { useAppRootSettings } from '../appRootSettings.js';
import { createChangeHandler } from './changeHandlers.js';

const STREM_KEYS = Object.keys(STREM_PLAYBACK_DEFAULTS);

/**
 * The Stremio stream settings and their change handler: the badge size lives
 * in the settings store, the other keys are the app root's own. Without a
 * handler of the panel's (the Stremio page's Settings view and stream lists)
 * one is made like the panel's.
 */
export function useStremPlaybackSettings(onChange) {
  const rootValues = useAppRootSettings(useShallow((state) => Object.fromEntries(
    STREM_KEYS.filter((key) => key in state).map((key) => [key, state[key]]),
  )));
  const stremioBadgeSize = useSettingsStore((state) => state.stremioBadgeSize);
  const settings = useMemo(() => ({ ...rootValues, stremioBadgeSize }), [rootValues, stremioBadgeSize]);
  const change = useMemo(() => onChange ?? createChangeHandler({
    settings: useSettingsStore, ui: useUIStore, rootSettings: useAppRootSettings, storage: () => window.storage, invoke,
  }), [onChange]);
  return { settings, onChange: change };
}

/** "Strem Playback". */
export function StremTab({ onChange }) {
  const strem = useStremPlaybackSettings(onChange);
  return <StremPlaybackPanel settings={strem.settings} onChange={strem.onChange} />;
}
