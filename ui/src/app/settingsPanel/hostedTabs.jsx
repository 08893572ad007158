// Tab screens built by other features, handed their values from the stores.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import { setterName } from '../../settings/defaults.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { invoke } from '../../shell/core.js';
import ThemeScreen from '../../appearance/ThemeScreen.jsx';
import OptimizationScreen from '../../appearance/OptimizationScreen.jsx';
import { STREM_PLAYBACK_DEFAULTS, StremPlaybackPanel } from '../../addons/index.js';
import ShortcutsTab from '../ShortcutsTab.jsx';
import { useAppRootSettings } from '../appRootSettings.js';
import { createChangeHandler } from './changeHandlers.js';

// Stores one changed key through its setter.
const storeChange = (key, value) => useSettingsStore.getState()[setterName(key)]?.(value);

export function ThemeTab() {
  const props = useSettingsStore(useShallow((s) => ({
    theme: s.theme,
    customThemeConfig: s.customThemeConfig,
    onThemeChange: s.setTheme,
    onCustomThemeConfigChange: s.setCustomThemeConfig,
    oledBlack: s.oledBlack,
    setOledBlack: s.setOledBlack,
    modernUiEnabled: s.modernUiEnabled,
  })));
  return <ThemeScreen {...props} />;
}

export function OptimizationTab() {
  const settings = useSettingsStore();
  return <OptimizationScreen settings={settings} onChange={storeChange} setHardwareAcceleration={settings.setHardwareAcceleration} />;
}

/** A note for a part of a tab whose screen comes with a later feature. */
export function NotBuiltNote({ tab }) {
  const { t } = useTranslation('settings');
  return (
    <div className="settings-not-built" role="note">
      <span className="settings-not-built-mark" aria-hidden="true">⌛</span>
      <div>
        <h4>{t('panel.notBuiltTitle', { tab: t(`tabs.${tab}`) })}</h4>
        <p>{t('panel.notBuiltText')}</p>
      </div>
    </div>
  );
}

export function ShortcutsSettingsTab({ onChange }) {
  const shortcuts = useSettingsStore((s) => s.shortcuts);
  return <ShortcutsTab shortcuts={shortcuts ?? {}} onChange={(value) => onChange('shortcuts', value)} />;
}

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
