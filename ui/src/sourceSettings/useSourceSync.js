// The sources tab's sync buttons: one source, every source, and the
// on-demand catalogues where the page can sync them.

import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import * as sync from '../sync/index.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { useUIStore } from '../uiState/uiStore.js';
import { useToastStore } from '../uiState/toasts.js';
import { useSettingsStore } from '../settings/store.js';
import { db } from '../library/libraryDb.js';

const message = (error) => String(error?.message ?? error ?? '');

/** The on-demand sync functions, when the page has them. */
export const vodSync = () => ({ syncVodForSource: sync.syncVodForSource, syncAllVod: sync.syncAllVod });

export function useSourceSync(onChanged) {
  const { t } = useTranslation('settings');
  const [syncing, setSyncing] = useState(() => new Set());
  const [statuses, setStatuses] = useState({});
  const addToast = useToastStore((s) => s.addToast);

  const mark = (id, on) => setSyncing((current) => {
    const next = new Set(current);
    if (on) next.add(id);
    else next.delete(id);
    return next;
  });
  const setStatus = (id, text) => setStatuses((current) => ({ ...current, [id]: text }));

  const syncOne = useCallback(async (source) => {
    mark(source.id, true);
    setStatus(source.id, t('sources.starting'));
    try {
      const result = await sync.syncSource(source, (text) => setStatus(source.id, text));
      if (!result?.success) {
        const error = mapBackendError(result?.error ?? '') || result?.error || '';
        addToast(t('sources.syncFailedToast', { name: source.name, error }), 'error');
      }
      if (typeof sync.applyGlobalEpgToSource === 'function') {
        setStatus(source.id, t('sources.updatingGlobalEpg'));
        try {
          const channels = await db.channels.where('source_id').equals(source.id).toArray();
          await sync.applyGlobalEpgToSource(source, channels);
        } catch {
          // The global guide links catch up at their next refresh.
        }
      }
    } finally {
      mark(source.id, false);
      setStatus(source.id, null);
      onChanged();
    }
  }, [t, addToast, onChanged]);

  const syncAll = useCallback(async () => {
    const ui = useUIStore.getState();
    ui.setChannelSyncing(true);
    ui.setSyncStatusMessage(t('sources.initializing'));
    try {
      await sync.syncAllSources((text) => useUIStore.getState().setSyncStatusMessage(text), Number(useSettingsStore.getState().epgSyncConcurrency ?? 0));
    } catch (error) {
      addToast(message(error) || t('sources.channelSyncFailed'), 'error');
    } finally {
      useUIStore.getState().setChannelSyncing(false);
      useUIStore.getState().setSyncStatusMessage(null);
      onChanged();
    }
  }, [t, addToast, onChanged]);

  const syncVodOne = useCallback(async (source) => {
    const { syncVodForSource } = vodSync();
    mark(`vod:${source.id}`, true);
    try {
      const result = await syncVodForSource(source, (text) => setStatus(source.id, text));
      if (!result?.success) addToast(t('sources.vodSyncFailedToast', { name: source.name, error: mapBackendError(result?.error ?? '') || result?.error || '' }), 'error');
    } finally {
      mark(`vod:${source.id}`, false);
      setStatus(source.id, null);
      onChanged();
    }
  }, [t, addToast, onChanged]);

  const syncVodAll = useCallback(async () => {
    const ui = useUIStore.getState();
    ui.setVodSyncing(true);
    try {
      await vodSync().syncAllVod((text) => useUIStore.getState().setSyncStatusMessage(text));
    } catch (error) {
      addToast(message(error) || t('sources.vodSyncFailed'), 'error');
    } finally {
      useUIStore.getState().setVodSyncing(false);
      useUIStore.getState().setSyncStatusMessage(null);
      onChanged();
    }
  }, [t, addToast, onChanged]);

  return { syncing, statuses, syncOne, syncAll, syncVodOne, syncVodAll };
}
