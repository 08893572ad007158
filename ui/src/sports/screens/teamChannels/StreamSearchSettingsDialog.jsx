import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../../kit/useEscapeKey.js';
import { categoryName } from '../../client/index.js';
import CategoryBrowser from './CategoryBrowser.jsx';
import SourcePicker from './SourcePicker.jsx';
import { DEFAULT_SERVICES, withDefaults } from './services.js';
import { categoriesOfLeagues, loadScope, searchLeagueList } from './model.js';
import { useScrollLock } from './useScrollLock.js';

/** Which sources and categories the stream search of each league looks through. */
export default function StreamSearchSettingsDialog({ open, onClose, initialLeague = null, services = DEFAULT_SERVICES }) {
  const { t } = useTranslation('sports');
  const { searchConfigs, sportsSettings, db, listSources } = withDefaults(services);
  const enabled = sportsSettings((state) => state.enabledLeagues);
  const configs = searchConfigs((state) => state.configs);
  const leagues = useMemo(() => searchLeagueList(enabled), [enabled]);
  const sportCategories = useMemo(() => categoriesOfLeagues(leagues), [leagues]);
  const [category, setCategory] = useState('all');
  const [leagueKey, setLeagueKey] = useState(null);
  const [tab, setTab] = useState('sources');
  const [form, setForm] = useState({ sourceIds: [], categoryIds: [] });
  const [scope, setScope] = useState({ sources: [], categories: [] });
  useEscapeKey(onClose, { active: open, first: true });
  useScrollLock(open);

  useEffect(() => {
    if (!open) return undefined;
    let live = true;
    loadScope({ db, listSources }).then((next) => { if (live) setScope(next); });
    searchConfigs.getState().ensureLoaded();
    const start = leagues.find((league) => league.key === initialLeague) ?? null;
    setLeagueKey(start?.key ?? null);
    return () => { live = false; };
  }, [open, initialLeague, leagues, db, listSources, searchConfigs]);

  useEffect(() => {
    if (open && leagueKey) setForm(searchConfigs.getState().getConfig(leagueKey));
  }, [open, leagueKey, configs, searchConfigs]);

  if (!open) return null;
  const listed = category === 'all' ? leagues : leagues.filter((league) => league.category === category);
  const league = leagues.find((row) => row.key === leagueKey) ?? null;
  const leagueName = league?.name ?? t('teamChannels.eachLeague');
  const custom = league ? searchConfigs.getState().hasCustomConfig(league.key) : false;
  const chooseCategory = (id) => {
    setCategory(id);
    const first = (id === 'all' ? leagues : leagues.filter((row) => row.category === id))[0];
    if (first) setLeagueKey(first.key);
  };

  return (
    <div className="modal-backdrop tc-layer" role="presentation">
      <div className="modal tc-settings" role="dialog" aria-modal="true" aria-labelledby="tc-search-title">
        <header className="tc-settings-head">
          <div>
            <h3 id="tc-search-title">{t('teamChannels.searchSettings')}</h3>
            <p className="tc-muted">{t('teamChannels.searchSettingsSubtitle', { league: leagueName })}</p>
          </div>
          <button type="button" className="tc-icon-btn" aria-label={t('teamChannels.close')} onClick={onClose}>✕</button>
        </header>
        {sportCategories.length > 1 && (
          <div className="tc-pills">
            <button type="button" className={`tc-pill-btn${category === 'all' ? ' active' : ''}`} onClick={() => chooseCategory('all')}>{t('teamChannels.all')}</button>
            {sportCategories.map((id) => (
              <button key={id} type="button" className={`tc-pill-btn${category === id ? ' active' : ''}`} onClick={() => chooseCategory(id)}>{categoryName(id)}</button>
            ))}
          </div>
        )}
        <div className="tc-pills leagues">
          {listed.map((row) => (
            <button key={row.key} type="button" className={`tc-pill-btn${row.key === leagueKey ? ' active' : ''}`} onClick={() => setLeagueKey(row.key)}>
              {row.name}
              {configs[row.key] && searchConfigs.getState().hasCustomConfig(row.key) && (
                <span className="tc-dot" title={t('teamChannels.customSearchActive')} />
              )}
            </button>
          ))}
        </div>
        {league && (
          <>
            <div className="tc-tabs" role="tablist">
              {['sources', 'categories'].map((id) => (
                <button key={id} type="button" role="tab" aria-selected={tab === id} className={`tc-tab${tab === id ? ' active' : ''}`} onClick={() => setTab(id)}>
                  {t(`teamChannels.tab.${id}`)}
                </button>
              ))}
            </div>
            <div className="tc-settings-body">
              {tab === 'sources' && (
                <section>
                  <p className="tc-muted">{t('teamChannels.searchSourcesHint', { league: league.name })}</p>
                  <SourcePicker sources={scope.sources} selected={form.sourceIds} onChange={(sourceIds) => setForm((state) => ({ ...state, sourceIds }))} />
                </section>
              )}
              {tab === 'categories' && (
                <section>
                  <p className="tc-muted">{t('teamChannels.searchCategoriesHint', { league: league.name })}</p>
                  <CategoryBrowser
                    categories={scope.categories}
                    sourceIds={form.sourceIds}
                    selected={form.categoryIds}
                    onChange={(categoryIds) => setForm((state) => ({ ...state, categoryIds }))}
                  />
                </section>
              )}
            </div>
          </>
        )}
        <footer className="tc-foot">
          <button type="button" className="btn-secondary" disabled={!custom} onClick={() => searchConfigs.getState().resetConfig(league.key)}>
            {t('teamChannels.resetDefaults')}
          </button>
          <span className="tc-spacer" />
          <button type="button" className="btn-secondary" onClick={onClose}>{t('teamChannels.cancel')}</button>
          <button
            type="button"
            className="btn-primary"
            disabled={!league}
            onClick={async () => {
              await searchConfigs.getState().setConfig(league.key, { sourceIds: form.sourceIds, categoryIds: form.categoryIds });
              onClose();
            }}
          >
            {t('teamChannels.save')}
          </button>
        </footer>
      </div>
    </div>
  );
}
