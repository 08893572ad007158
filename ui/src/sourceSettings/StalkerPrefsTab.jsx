import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Choice, Toggle } from '../kit/controls.jsx';
import { useSettingsStore } from '../settings/store.js';
import { STALKER_CATEGORY_CACHE_CHOICES, STALKER_PAGE_CONCURRENCY, parsePageConcurrency } from './preferenceValues.js';
import './sourcePreferences.css';

/** "Stalker Preferences": how every Stalker source pages its catalogue, caches its categories and searches. */
export default function StalkerPrefsTab() {
  const { t } = useTranslation('settings');
  const pageConcurrency = useSettingsStore((s) => s.stalkerVodPageConcurrency);
  const setPageConcurrency = useSettingsStore((s) => s.setStalkerVodPageConcurrency);
  const cacheMinutes = useSettingsStore((s) => s.stalkerCategoryCacheMinutes);
  const setCacheMinutes = useSettingsStore((s) => s.setStalkerCategoryCacheMinutes);
  const serverSearch = useSettingsStore((s) => s.stalkerServerSearchEnabled);
  const setServerSearch = useSettingsStore((s) => s.setStalkerServerSearchEnabled);
  // The text being typed; null shows the stored value.
  const [draft, setDraft] = useState(null);

  // A whole number in range is applied; anything else puts the stored value back.
  const apply = () => {
    if (draft === null) return;
    const value = parsePageConcurrency(draft);
    if (value !== null) setPageConcurrency(value);
    setDraft(null);
  };

  return (
    <div className="source-prefs-tab">
      <h3>{t('sources.stalkerPrefs.title')}</h3>
      <p className="theme-hint">{t('sources.stalkerPrefs.description')}</p>
      <div className="theme-card">
        <div className="theme-field">
          <label className="theme-field-label" htmlFor="stalker-page-concurrency">{t('sources.stalkerPrefs.pageConcurrency')}</label>
          <input
            id="stalker-page-concurrency"
            className="source-prefs-number"
            type="number"
            min={STALKER_PAGE_CONCURRENCY.min}
            max={STALKER_PAGE_CONCURRENCY.max}
            step={1}
            value={draft ?? String(pageConcurrency ?? '')}
            onChange={(event) => setDraft(event.target.value)}
            onBlur={apply}
            onKeyDown={(event) => { if (event.key === 'Enter') apply(); }}
          />
          <small className="theme-hint">{t('sources.stalkerPrefs.pageConcurrencyHint')}</small>
        </div>
        <Choice
          id="stalker-category-cache"
          label={t('sources.stalkerPrefs.categoryCache')}
          value={String(cacheMinutes)}
          options={STALKER_CATEGORY_CACHE_CHOICES.map(({ value, labelKey }) => [String(value), t(labelKey)])}
          onChange={(value) => setCacheMinutes(Number(value))}
        />
      </div>
      <div className="theme-card">
        <Toggle
          id="stalker-server-search"
          label={t('sources.stalkerPrefs.serverSearch')}
          hint={t('sources.stalkerPrefs.serverSearchDesc')}
          checked={serverSearch === true}
          onChange={setServerSearch}
        />
        <p className="theme-hint">{t('sources.stalkerPrefs.serverSearchCons')}</p>
      </div>
    </div>
  );
}
