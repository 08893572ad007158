import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../../kit/useEscapeKey.js';
import { DEFAULT_AUTOLINK_CONFIG, completeAutoLinkConfig } from '../../links/autoLinkConfig.js';
import CategoryBrowser from './CategoryBrowser.jsx';
import SourcePicker from './SourcePicker.jsx';
import { CONFIDENCE_STEPS, MATCH_MODES, PER_TEAM_STEPS } from './model.js';
import { useScrollLock } from './useScrollLock.js';
import '../../../kit/select.css';

const TABS = ['strategy', 'sources', 'categories'];

/** A league's auto-link rules; "Save & Auto-Link Now" appears when `onSaveAndRun` is given. */
export default function AutoLinkSettingsDialog({ league, open, onClose, onSaveAndRun, sources, categories, configStore }) {
  const { t } = useTranslation('sports');
  const [tab, setTab] = useState('strategy');
  const [form, setForm] = useState(() => completeAutoLinkConfig(DEFAULT_AUTOLINK_CONFIG));
  useEscapeKey(onClose, { active: open, first: true });
  useScrollLock(open);

  useEffect(() => {
    if (!open || !league) return undefined;
    let live = true;
    const store = configStore.getState();
    Promise.resolve(store.ensureLoaded()).then(() => {
      if (live) setForm(configStore.getState().getConfig(league.key));
    });
    return () => { live = false; };
  }, [open, league, configStore]);

  if (!open || !league) return null;
  const patch = (change) => setForm((state) => ({ ...state, ...change }));
  const save = async () => {
    await configStore.getState().setConfig(league.key, form);
    return form;
  };
  const badge = {
    strategy: form.matchMode.toUpperCase(),
    sources: form.sourceIds.length === 0 ? t('teamChannels.allEnabledSources') : String(form.sourceIds.length),
    categories: form.categoryIds.length === 0 ? t('teamChannels.allCategories') : String(form.categoryIds.length),
  };

  return (
    <div className="modal-backdrop tc-layer" role="presentation">
      <div className="modal tc-settings" role="dialog" aria-modal="true" aria-labelledby="tc-autolink-title">
        <header className="tc-settings-head">
          <div>
            <h3 id="tc-autolink-title">{`${t('teamChannels.autoLinkSettings')}: ${league.name}`}</h3>
            <p className="tc-muted">{t('teamChannels.autoLinkSubtitle', { league: league.name })}</p>
          </div>
          <button type="button" className="tc-icon-btn" aria-label={t('teamChannels.close')} onClick={onClose}>✕</button>
        </header>
        <div className="tc-tabs" role="tablist">
          {TABS.map((id) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} className={`tc-tab${tab === id ? ' active' : ''}`} onClick={() => setTab(id)}>
              {t(`teamChannels.tab.${id}`)}
              <span className="tc-pill">{badge[id]}</span>
            </button>
          ))}
        </div>
        <div className="tc-settings-body">
          {tab === 'strategy' && (
            <>
              <section>
                <h4 className="tc-section-title">{t('teamChannels.tab.strategy')}</h4>
                <p className="tc-muted">{t('teamChannels.strategyHint')}</p>
                <div className="tc-modes">
                  {MATCH_MODES.map((mode) => (
                    <label key={mode} className={`tc-mode${form.matchMode === mode ? ' active' : ''}`}>
                      <input type="radio" name="tc-match-mode" checked={form.matchMode === mode} onChange={() => patch({ matchMode: mode })} />
                      <span className="tc-mode-text">
                        <span className="tc-mode-title">{t(`teamChannels.mode.${mode}.title`)}</span>
                        <span className="tc-pill">{t(`teamChannels.mode.${mode}.tag`)}</span>
                        <span className="tc-muted">{t(`teamChannels.mode.${mode}.description`)}</span>
                      </span>
                    </label>
                  ))}
                </div>
              </section>
              <section>
                <h4 className="tc-section-title">{t('teamChannels.confidenceTitle')}</h4>
                <p className="tc-muted">{t('teamChannels.confidenceHint')}</p>
                <div className="tc-field-row">
                  <label className="tc-labelled">
                    <span>{t('teamChannels.minConfidence')}</span>
                    <select className="kit-select" value={form.minConfidence} onChange={(event) => patch({ minConfidence: Number(event.target.value) })}>
                      {CONFIDENCE_STEPS.map((step) => <option key={step} value={step}>{t(`teamChannels.confidenceOption.${Math.round(step * 100)}`)}</option>)}
                    </select>
                    <small className="tc-muted">{t('teamChannels.minConfidenceHint')}</small>
                  </label>
                  <label className="tc-labelled">
                    <span>{t('teamChannels.channelsPerTeam')}</span>
                    <select className="kit-select" value={form.maxCandidatesPerTeam} onChange={(event) => patch({ maxCandidatesPerTeam: Number(event.target.value) })}>
                      {PER_TEAM_STEPS.map((step) => <option key={step} value={step}>{t(`teamChannels.perTeamOption.${step}`)}</option>)}
                    </select>
                    <small className="tc-muted">{t('teamChannels.channelsPerTeamHint')}</small>
                  </label>
                </div>
                <label className="tc-check block">
                  <input type="checkbox" checked={!form.autoApply} onChange={(event) => patch({ autoApply: !event.target.checked })} />
                  <span>
                    <span>{t('teamChannels.showSuggestions')}</span>
                    <small className="tc-muted">{t('teamChannels.showSuggestionsHint')}</small>
                  </span>
                </label>
              </section>
            </>
          )}
          {tab === 'sources' && (
            <section>
              <p className="tc-muted">{t('teamChannels.sourcesHint')}</p>
              <SourcePicker sources={sources} selected={form.sourceIds} onChange={(sourceIds) => patch({ sourceIds })} />
            </section>
          )}
          {tab === 'categories' && (
            <section>
              <p className="tc-muted">{t('teamChannels.categoriesHint')}</p>
              <CategoryBrowser categories={categories} sourceIds={form.sourceIds} selected={form.categoryIds} onChange={(categoryIds) => patch({ categoryIds })} />
            </section>
          )}
        </div>
        <footer className="tc-foot">
          <button
            type="button"
            className="btn-secondary"
            onClick={() => {
              configStore.getState().resetConfig(league.key);
              setForm(completeAutoLinkConfig(DEFAULT_AUTOLINK_CONFIG));
            }}
          >
            {t('teamChannels.resetDefaults')}
          </button>
          <span className="tc-spacer" />
          <button type="button" className="btn-secondary" onClick={onClose}>{t('teamChannels.cancel')}</button>
          <button type="button" className="btn-primary" onClick={async () => { await save(); onClose(); }}>{t('teamChannels.save')}</button>
          {onSaveAndRun && (
            <button type="button" className="btn-primary" onClick={async () => { const saved = await save(); onClose(); onSaveAndRun(saved); }}>
              {t('teamChannels.saveAndRun')}
            </button>
          )}
        </footer>
      </div>
    </div>
  );
}
