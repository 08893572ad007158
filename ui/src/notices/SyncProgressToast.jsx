import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useUIStore } from '../uiState/uiStore.js';
import Icon from '../kit/icons.jsx';
import './notices.css';

/** The sync status text: the current message, else what is syncing. */
export function syncStatusText({ channelSyncing, vodSyncing, syncStatusMessage }, t) {
  if (syncStatusMessage) return syncStatusMessage;
  if (channelSyncing && vodSyncing) return t('common:syncingChannelsAndVod');
  if (channelSyncing) return t('common:syncingChannels');
  if (vodSyncing) return t('common:syncingVod');
  return t('common:matchingTmdb');
}

/** The percentage of a batched sync; null unless it has more than one step. */
export function syncPercent(progress) {
  const total = Number(progress?.total);
  if (!(total > 1)) return null;
  return Math.min(100, Math.max(0, Math.round((Number(progress.done) || 0) / total * 100)));
}

const pickSync = (s) => ({
  channelSyncing: s.channelSyncing,
  vodSyncing: s.vodSyncing,
  tmdbMatching: s.tmdbMatching,
  syncStatusMessage: s.syncStatusMessage,
  syncProgress: s.syncProgress,
});

/** A notice while a sync or a TMDB match runs; once closed it stays away until that busy period ends. */
export default function SyncProgressToast() {
  const { t } = useTranslation('common');
  const state = useUIStore(useShallow(pickSync));
  const busy = Boolean(state.channelSyncing || state.vodSyncing || state.tmdbMatching);
  const [dismissed, setDismissed] = useState(false);

  useEffect(() => {
    if (!busy) setDismissed(false);
  }, [busy]);

  if (!busy || dismissed) return null;
  const percent = syncPercent(state.syncProgress);
  return (
    <div className="sync-progress-toast" role="status">
      <div className="sync-progress-head">
        <span className="spinner" aria-hidden="true" />
        <strong>{syncStatusText(state, t)}</strong>
        <button type="button" className="sync-progress-close" aria-label={t('close')} title={t('close')} onClick={() => setDismissed(true)}>
          <Icon name="close" size={14} />
        </button>
      </div>
      <p className="sync-progress-note">{t('syncPerformanceNote')}</p>
      {percent !== null && (
        <div className="sync-progress-row">
          <div className="sync-progress-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
            <div className="sync-progress-fill" style={{ width: `${percent}%` }} />
          </div>
          <span className="sync-progress-percent">{`${percent}%`}</span>
        </div>
      )}
    </div>
  );
}
