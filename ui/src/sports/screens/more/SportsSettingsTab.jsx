import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useFlash } from '../../../kit/useFlash.js';
import { clearSportsImageCaches } from '../../client/index.js';
import { loadSportsSettings, sportsLeaguesByCategory, useSportsSettingsStore } from '../../settings/index.js';
import { TeamChannelsDialog } from '../teamChannels/index.js';
import { SETTINGS_CATEGORY_ORDER } from './model.js';
import './more.css';

const CLEARED_MS = 3000;

function Switch({ label, checked, onChange }) {
  return (
    <label className="sm-switch">
      <span>{label}</span>
      <input type="checkbox" role="switch" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span className="sm-switch-track" aria-hidden="true" />
    </label>
  );
}

/** The followed leagues by sport, the World Cup tab, the logo cache and the team channels. */
export default function SportsSettingsTab({ clearImages = clearSportsImageCaches, teamChannelServices }) {
  const { t } = useTranslation('sports');
  const enabled = useSportsSettingsStore((state) => state.enabledLeagues);
  const showWorldCup = useSportsSettingsStore((state) => state.showWorldCupTab);
  const store = useSportsSettingsStore.getState;
  const [cleared, flash] = useFlash();
  const [channelsOpen, setChannelsOpen] = useState(false);

  useEffect(() => { loadSportsSettings(); }, []);

  const groups = sportsLeaguesByCategory()
    .filter((group) => group.leagues.length > 0)
    .sort((a, b) => SETTINGS_CATEGORY_ORDER.indexOf(a.id) - SETTINGS_CATEGORY_ORDER.indexOf(b.id));

  return (
    <div className="sm-tab sm-settings">
      <div className="sm-tab-head">
        <div>
          <h2>{t('more.settings.title')}</h2>
          <p className="sm-muted">{t('more.settings.subtitle')}</p>
        </div>
        <button type="button" className="btn-secondary" onClick={() => store().resetToDefaults()}>{t('more.settings.reset')}</button>
      </div>

      <section className="sm-card">
        <h3 className="sm-card-title">{t('more.settings.general')}</h3>
        <div className="sm-setting-row">
          <Switch label={t('more.settings.showWorldCup')} checked={showWorldCup} onChange={(on) => store().setShowWorldCupTab(on)} />
        </div>
        <div className="sm-setting-row">
          <div className="sm-setting-text">
            <span className="sm-strong">{t('more.settings.logoCache')}</span>
            <span className="sm-muted">{t('more.settings.logoCacheHint')}</span>
          </div>
          <button
            type="button"
            className="btn-secondary"
            onClick={() => {
              clearImages();
              flash(t('more.settings.cacheCleared'), CLEARED_MS);
            }}
          >
            {cleared ?? t('more.settings.clearLogoCache')}
          </button>
        </div>
        <div className="sm-setting-row">
          <div className="sm-setting-text">
            <span className="sm-strong">{t('more.settings.teamChannels')}</span>
            <span className="sm-muted">{t('more.settings.teamChannelsHint')}</span>
          </div>
          <button type="button" className="btn-primary" onClick={() => setChannelsOpen(true)}>{t('more.settings.manageTeamChannels')}</button>
        </div>
      </section>

      <div className="sm-category-grid">
        {groups.map((group) => {
          const all = group.leagues.every((league) => enabled.includes(league.id));
          return (
            <section key={group.id} className="sm-card" data-category={group.id}>
              <div className="sm-card-head">
                <h3 className="sm-card-title">{t(`more.settings.category.${group.id}`)}</h3>
                <Switch label={t('more.settings.all')} checked={all} onChange={(on) => store().setCategoryAll(group.id, on)} />
              </div>
              {group.leagues.map((league) => (
                <div key={league.id} className="sm-setting-row compact">
                  <Switch label={league.name} checked={enabled.includes(league.id)} onChange={() => store().toggleLeagueAll(league.id)} />
                </div>
              ))}
            </section>
          );
        })}
      </div>
      <TeamChannelsDialog open={channelsOpen} onClose={() => setChannelsOpen(false)} services={teamChannelServices} />
    </div>
  );
}
