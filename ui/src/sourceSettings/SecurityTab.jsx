import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../settings/store.js';
import { Toggle } from '../kit/controls.jsx';

/** "Network Security": whether sources on the local network may be added. */
export default function SecurityTab() {
  const { t } = useTranslation('settings');
  const allow = useSettingsStore((s) => s.allowLanSources);
  const setAllow = useSettingsStore((s) => s.setAllowLanSources);
  return (
    <div className="security-tab">
      <h3>{t('security.title')}</h3>
      <p className="theme-hint">{t('security.description')}</p>
      <div className="theme-card">
        <Toggle id="allow-lan-sources" label={t('security.allowLan')} hint={t('security.allowLanHint')} checked={allow === true} onChange={setAllow} />
        <p className="theme-hint">{t('security.blocked')}</p>
      </div>
    </div>
  );
}
