import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import { setterName } from '../../settings/defaults.js';
import ThemeScreen from './ThemeScreen.jsx';
import UiScreen from './UiScreen.jsx';
import OptimizationScreen from './OptimizationScreen.jsx';
import SourcesTab from '../../sources/settings/SourcesTab.jsx';
import SecurityTab from '../../sources/settings/SecurityTab.jsx';
import DebugTab from '../../sources/settings/DebugTab.jsx';
import LogoSettingsTab from '../../logos/LogoSettingsTab.jsx';

export const HOSTED_TABS = ['sources', 'security', 'debug', 'theme', 'ui', 'optimization', 'logos'];

// Stores one changed key through its setter.
const change = (key, value) => useSettingsStore.getState()[setterName(key)]?.(value);

function ThemeTab() {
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

function UiTab() {
  const settings = useSettingsStore();
  return <UiScreen settings={settings} onChange={change} onFontChange={settings.updateAppFont} />;
}

function OptimizationTab() {
  const settings = useSettingsStore();
  return <OptimizationScreen settings={settings} onChange={change} setHardwareAcceleration={settings.setHardwareAcceleration} />;
}

function LogosTab() {
  const settings = useSettingsStore();
  return (
    <LogoSettingsTab
      settings={settings}
      onChange={change}
      onSourceDisplayOverride={settings.setSourceLogoDisplayOverride}
      onSourceBackgroundOverride={settings.setSourceLogoBackgroundOverride}
    />
  );
}

const SCREENS = {
  sources: SourcesTab, security: SecurityTab, debug: DebugTab, theme: ThemeTab, ui: UiTab, optimization: OptimizationTab,
  logos: LogosTab,
};

/** A small settings popup holding the source and appearance tabs. */
export default function SettingsTabHost({ tab, onClose }) {
  const { t } = useTranslation('settings');
  const [active, setActive] = useState(HOSTED_TABS.includes(tab) ? tab : HOSTED_TABS[0]);
  const Screen = SCREENS[active];
  return (
    <div className={`modal-backdrop settings-host-backdrop${active === 'theme' ? ' settings-overlay--no-blur' : ''}`} role="presentation" onMouseDown={onClose}>
      <div className="settings-host" role="dialog" aria-modal="true" aria-label={t('title')} onMouseDown={(event) => event.stopPropagation()}>
        <header className="settings-host-header">
          <h2>{t('title')}</h2>
          <button type="button" className="settings-host-close" aria-label={t('close')} title={t('close')} onClick={onClose}>✕</button>
        </header>
        <div className="settings-host-body">
          <nav className="settings-host-tabs" aria-label={t('title')}>
            {HOSTED_TABS.map((id) => (
              <button key={id} type="button" data-tab={id} className={`settings-host-tab${active === id ? ' active' : ''}`} aria-current={active === id ? 'page' : undefined} onClick={() => setActive(id)}>
                {t(`tabs.${id}`)}
              </button>
            ))}
          </nav>
          <section className="settings-host-content">
            <Screen />
          </section>
        </div>
      </div>
    </div>
  );
}
