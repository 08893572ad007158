import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import ConfirmDialog from '../kit/ConfirmDialog.jsx';
import { Choice } from '../kit/controls.jsx';
import { libraryAccess } from '../library/access/index.js';
import { useSettingsStore } from '../settings/store.js';
import { clearEpgCacheOnly, syncAllSources } from '../sync/index.js';
import { errorMessage } from '../text/redact.js';
import { useUIStore } from '../uiState/uiStore.js';
import {
  EPG_REFRESH_CHOICES, MAX_EPG_SYNC_CONCURRENCY, VOD_REFRESH_CHOICES, parseSyncConcurrency,
} from './preferenceValues.js';
import './sourcePreferences.css';

const numberOr = (value, fallback) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

/** "Data Refresh": the automatic refresh intervals, how many sources sync at once, and the cache clearing. */
export default function DataRefreshTab() {
  const { t } = useTranslation('settings');
  const vodHours = useSettingsStore((s) => numberOr(s.vodRefreshHours, 24));
  const epgHours = useSettingsStore((s) => numberOr(s.epgRefreshHours, 6));
  const concurrency = useSettingsStore((s) => numberOr(s.epgSyncConcurrency, 0));
  const setRefreshHours = useSettingsStore((s) => s.setRefreshHours);
  const setConcurrency = useSettingsStore((s) => s.setEpgSyncConcurrency);
  const cacheClearing = useUIStore((s) => s.cacheClearing);
  const channelSyncing = useUIStore((s) => s.channelSyncing);
  const syncStatus = useUIStore((s) => s.syncStatusMessage);
  const [confirming, setConfirming] = useState(null); // 'all' or 'epg'
  const [epgClearing, setEpgClearing] = useState(false);
  const [error, setError] = useState(null);
  const [notice, setNotice] = useState(null);
  const busy = cacheClearing || channelSyncing || epgClearing;

  const choices = (list) => list.map(({ value, labelKey }) => [String(value), t(labelKey)]);

  const startClearing = () => {
    setConfirming(null);
    setError(null);
    setNotice(null);
  };

  const clearAll = async () => {
    startClearing();
    const ui = useUIStore.getState();
    ui.setCacheClearing(true);
    try {
      await libraryAccess.clearAllCachedData();
    } catch (failure) {
      // Nothing was cleared: a re-sync now would only repeat what the library already holds.
      setError(t('sources.refresh.clearFailed', { error: errorMessage(failure) }));
      return;
    } finally {
      useUIStore.getState().setCacheClearing(false);
    }
    ui.setChannelSyncing(true);
    ui.setSyncStatusMessage(t('sources.refresh.resyncing'));
    try {
      await syncAllSources(undefined, numberOr(useSettingsStore.getState().epgSyncConcurrency, 0));
    } catch (failure) {
      setError(t('sources.refresh.resyncFailed', { error: errorMessage(failure) }));
    } finally {
      useUIStore.getState().setSyncStatusMessage(null);
      useUIStore.getState().setChannelSyncing(false);
    }
  };

  const clearEpg = async () => {
    startClearing();
    setEpgClearing(true);
    try {
      await clearEpgCacheOnly();
      setNotice(t('sources.refresh.clearEpgDone'));
    } catch (failure) {
      setError(t('sources.refresh.clearEpgFailed', { error: errorMessage(failure) }));
    } finally {
      setEpgClearing(false);
    }
  };

  let status = null;
  if (cacheClearing) status = t('sources.refresh.clearing');
  else if (channelSyncing && syncStatus) status = syncStatus;

  return (
    <div className="source-prefs-tab">
      <h3>{t('sources.refresh.title')}</h3>
      <div className="theme-card">
        <h4>{t('sources.refresh.intervalsTitle')}</h4>
        <Choice
          id="vod-refresh-hours"
          label={t('sources.refresh.vod')}
          value={String(vodHours)}
          options={choices(VOD_REFRESH_CHOICES)}
          onChange={(value) => setRefreshHours({ vodRefreshHours: Number(value), epgRefreshHours: epgHours })}
        />
        <Choice
          id="epg-refresh-hours"
          label={t('sources.refresh.epg')}
          value={String(epgHours)}
          options={choices(EPG_REFRESH_CHOICES)}
          onChange={(value) => setRefreshHours({ vodRefreshHours: vodHours, epgRefreshHours: Number(value) })}
        />
        <div className="theme-field">
          <label className="theme-field-label" htmlFor="epg-sync-concurrency">{t('sources.refresh.concurrency')}</label>
          <input
            id="epg-sync-concurrency"
            className="source-prefs-number"
            type="number"
            min={0}
            max={MAX_EPG_SYNC_CONCURRENCY}
            step={1}
            value={concurrency}
            onChange={(event) => setConcurrency(parseSyncConcurrency(event.target.value))}
          />
          <small className="theme-hint">{t('sources.refresh.concurrencyHint')}</small>
        </div>
      </div>
      <div className="theme-card">
        <h4>{t('sources.refresh.clearTitle')}</h4>
        <p className="theme-hint">{t('sources.refresh.clearAllHint')}</p>
        <div className="source-prefs-buttons">
          <button type="button" className="btn-secondary" disabled={busy} onClick={() => setConfirming('all')}>
            {t('sources.refresh.clearAll')}
          </button>
          <button type="button" className="btn-secondary" disabled={busy} onClick={() => setConfirming('epg')}>
            {t('sources.refresh.clearEpg')}
          </button>
        </div>
        {status && <p className="source-status" role="status">{status}</p>}
        {error && <p className="source-error" role="alert">{error}</p>}
        {notice && <p className="theme-success" role="status">{notice}</p>}
      </div>
      {confirming === 'all' && (
        <ConfirmDialog
          title={t('sources.refresh.clearAll')}
          message={t('sources.refresh.clearAllConfirm')}
          confirmLabel={t('sources.refresh.yesClear')}
          cancelLabel={t('sources.refresh.cancel')}
          onConfirm={clearAll}
          onCancel={() => setConfirming(null)}
        />
      )}
      {confirming === 'epg' && (
        <ConfirmDialog
          title={t('sources.refresh.clearEpg')}
          message={t('sources.refresh.clearEpgConfirm')}
          confirmLabel={t('sources.refresh.yesClear')}
          cancelLabel={t('sources.refresh.cancel')}
          onConfirm={clearEpg}
          onCancel={() => setConfirming(null)}
        />
      )}
    </div>
  );
}
