import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../settings/store.js';
import { DEFAULT_SOURCE_USER_AGENT, USER_AGENT_PRESETS } from './sourceForm.js';
import './sourcePreferences.css';

/** "Global UserAgent": the user agent of every source that names none of its own. */
export default function GlobalUserAgentTab() {
  const { t } = useTranslation('settings');
  const userAgent = useSettingsStore((s) => s.globalLiveTvUserAgent) ?? '';
  const setUserAgent = useSettingsStore((s) => s.setGlobalLiveTvUserAgent);

  return (
    <div className="source-prefs-tab">
      <h3>{t('sources.globalUserAgent.title')}</h3>
      <div className="theme-card">
        <div className="source-prefs-buttons" role="group" aria-label={t('sources.globalUserAgent.presets')}>
          {USER_AGENT_PRESETS.map(([agent, labelKey]) => (
            <button
              key={agent}
              type="button"
              className={agent === userAgent ? 'btn-primary' : 'btn-secondary'}
              aria-pressed={agent === userAgent}
              title={agent}
              onClick={() => setUserAgent(agent)}
            >
              {t(`sources.${labelKey}`)}
            </button>
          ))}
        </div>
        <div className="theme-field">
          <label className="theme-field-label" htmlFor="global-user-agent">{t('sources.globalUserAgent.field')}</label>
          <input
            id="global-user-agent"
            type="text"
            spellCheck={false}
            value={userAgent}
            placeholder={DEFAULT_SOURCE_USER_AGENT}
            onChange={(event) => setUserAgent(event.target.value)}
          />
        </div>
        <p className="theme-hint">
          {t('sources.globalUserAgent.hintPre')}
          <code>{DEFAULT_SOURCE_USER_AGENT}</code>
          {t('sources.globalUserAgent.hintPost')}
        </p>
      </div>
    </div>
  );
}
