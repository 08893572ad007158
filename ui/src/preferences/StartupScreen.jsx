import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../settings/store.js';
import { Choice, Toggle } from '../kit/controls.jsx';
import { describeSavedLayout } from './savedLayout.js';

const VIEWS = ['none', 'guide', 'movies', 'series', 'sports', 'calendar', 'dvr', 'stremio', 'nuvio'];
const RULES = ['rule1', 'rule2', 'rule3', 'rule4', 'rule5'];

function SavedLayout({ saved }) {
  const { t } = useTranslation('settings');
  const shown = describeSavedLayout(saved);
  if (!shown) return null;
  const layout = shown.layout.known ? t(`startup.layouts.${shown.layout.known}`) : shown.layout.text;
  return (
    <div className="settings-info-box" data-testid="saved-layout">
      <h4>{t('startup.savedLayout')}</h4>
      <p>{t('startup.layout', { layout })}</p>
      <p>{t('startup.activeChannels', { count: shown.count })}</p>
      {shown.mainName && <p>{t('startup.main', { name: shown.mainName })}</p>}
      {shown.slots.length > 0 && <p>{shown.slots.map((slot) => t('startup.slot', slot)).join(', ')}</p>}
    </div>
  );
}

/** "Startup Behavior": the start view and the restore of the last active channels. */
export default function StartupScreen({ onChange }) {
  const { t } = useTranslation('settings');
  const s = useSettingsStore(useShallow((state) => ({
    startupView: state.startupView,
    rememberLastChannels: state.rememberLastChannels,
    reopenLastOnStartup: state.reopenLastOnStartup,
    savedLayoutState: state.savedLayoutState,
  })));
  const remember = s.rememberLastChannels === true;
  return (
    <div className="startup-screen">
      <h3>{t('startup.title')}</h3>
      <p className="theme-hint">{t('startup.description')}</p>
      <section className="theme-card">
        <Choice
          id="startup-view"
          label={t('startup.defaultView')}
          value={VIEWS.includes(s.startupView) ? s.startupView : 'none'}
          options={VIEWS.map((view) => [view, t(`startup.views.${view}`)])}
          onChange={(v) => onChange('startupView', v)}
        />
        <Toggle id="remember-last-channels" label={t('startup.remember')} checked={remember} onChange={(v) => onChange('rememberLastChannels', v)} />
        <Toggle
          id="reopen-last-on-startup"
          label={t('startup.reopen')}
          disabled={!remember}
          checked={s.reopenLastOnStartup === true}
          onChange={(v) => { if (remember) onChange('reopenLastOnStartup', v); }}
        />
        {remember && <SavedLayout saved={s.savedLayoutState} />}
      </section>
      <section className="theme-card">
        <h4>{t('startup.howItWorks')}</h4>
        <ul className="settings-rules">
          {RULES.map((rule) => <li key={rule}>{t(`startup.${rule}`)}</li>)}
        </ul>
      </section>
    </div>
  );
}
