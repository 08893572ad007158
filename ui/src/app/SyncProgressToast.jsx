import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useUIStore } from './uiStore.js';

/** The sync status text: the current message, else what is syncing. */
export function syncStatusText({ channelSyncing, vodSyncing, syncStatusMessage }, t) {
  if (syncStatusMessage) return syncStatusMessage;
  if (channelSyncing && vodSyncing) return t('syncingAll');
  if (channelSyncing) return t('syncingChannels');
  if (vodSyncing) return t('syncingVod');
  return t('matchingTmdb');
}

/** The percentage of a batched sync; null unless it has more than one step. */
export function syncPercent(progress) {
  const total = Number(progress?.total);
  if (!(total > 1)) return null;
  return Math.min(100, Math.max(0, Math.round((Number(progress.done) || 0) / total * 100)));
}

/** A toast while a sync or a TMDB match runs; once closed it stays away until the next sync. */
export default function SyncProgressToast() {
  const { t } = useTranslation('nav');
  const state = useUIStore();
  const running = Boolean(state.channelSyncing || state.vodSyncing || state.tmdbMatching);
  const [closed, setClosed] = useState(false);

  useEffect(() => {
    if (!running) setClosed(false);
  }, [running]);

  if (!running || closed) return null;
  const percent = syncPercent(state.syncProgress);
  return (
    <div className="sync-progress-toast" role="status">
      <div className="sync-progress-head">
        <span className="spinner" aria-hidden="true" />
        <strong>{syncStatusText(state, t)}</strong>
        <button type="button" className="sync-progress-close" aria-label={t('closeSyncToast')} onClick={() => setClosed(true)}>✕</button>
      </div>
      <p className="sync-progress-note">{t('syncSlowNote')}</p>
      {percent !== null && (
        <div className="sync-progress-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
          <div className="sync-progress-fill" style={{ width: `${percent}%` }} />
        </div>
      )}
    </div>
  );
}
