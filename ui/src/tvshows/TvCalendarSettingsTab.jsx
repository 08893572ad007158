import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { useSettingsStore } from '../settings/index.js';
import { runTvSync } from './sync.js';

/** The TV calendar's own options: the daily auto-sync and a sync on demand. */
export default function TvCalendarSettingsTab({ handOver, onSynced }) {
  const { t } = useTranslation('settings');
  const autoSync = useSettingsStore((state) => state.tvCalendarAutoSync) ?? true;
  const setAutoSync = useSettingsStore((state) => state.setTvCalendarAutoSync);
  const [syncing, setSyncing] = useState(false);
  const [status, setStatus] = useState('');

  const syncNow = async () => {
    setSyncing(true);
    setStatus(t('common:syncing'));
    try {
      const { synced, added } = await runTvSync({ handOver });
      const addedText = added > 0 ? t('tvcalendar.addedEpisodes', { count: added }) : '';
      setStatus(`${t('tvcalendar.syncedShows', { count: synced })}${addedText}`);
      onSynced?.();
    } catch (error) {
      setStatus(t('tvcalendar.syncFailed', { error: mapBackendError(error) }));
    } finally {
      setSyncing(false);
    }
  };

  return (
    <section className="tvcp-settings">
      <header className="tvcp-section-head">
        <div>
          <h2>{t('tvcalendar.title')}</h2>
          <p className="tvcp-sub">{t('tvcalendar.titleSub')}</p>
        </div>
      </header>
      <div className="tvcp-option">
        <div className="tvcp-option-text">
          <strong>{t('tvcalendar.autoSync')}</strong>
          <span>{t('tvcalendar.autoSyncSub')}</span>
        </div>
        <label className="tvcp-switch">
          <input type="checkbox" aria-label={t('tvcalendar.autoSync')} checked={Boolean(autoSync)} onChange={(event) => setAutoSync?.(event.target.checked)} />
          <span className="tvcp-switch-track" aria-hidden="true" />
        </label>
      </div>
      <div className="tvcp-option">
        <div className="tvcp-option-text">
          <strong>{t('tvcalendar.manualSync')}</strong>
          <span>{t('tvcalendar.manualSyncSub')}</span>
        </div>
        <button type="button" className="tvcp-btn is-accent" disabled={syncing} onClick={syncNow}>
          {syncing ? t('common:syncing') : t('tvcalendar.syncNow')}
        </button>
      </div>
      {status && <p className={`tvcp-sync-status ${/failed/i.test(status) ? 'error' : 'success'}`} role="status">{status}</p>}
    </section>
  );
}
