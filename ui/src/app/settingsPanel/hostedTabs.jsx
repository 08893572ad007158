// Tab screens built by other features, handed their values from the stores.
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import { setterName } from '../../settings/defaults.js';
import ThemeScreen from '../../appearance/ThemeScreen.jsx';
import OptimizationScreen from '../../appearance/OptimizationScreen.jsx';
import ShortcutsTab from '../ShortcutsTab.jsx';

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
