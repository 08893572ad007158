import { mapBackendError } from '../../i18n/mapBackendError.js';
import { notifyAutoSyncFailures } from '../../notices/autoSyncFailures.js';

export const AUTO_REFRESH_INTERVAL_MS = 600_000;

const present = (value) => value !== undefined && value !== null;
const isEnabled = (source) => source?.enabled !== false;
const errorText = (error) => (typeof error === 'string' ? error : error?.message ?? '');

function batches(list, size) {
  const step = size > 0 ? size : list.length;
  const result = [];
  for (let start = 0; start < list.length; start += step) result.push(list.slice(start, start + step));
  return result;
}

// A source's own interval wins over the global one; 0 means never.
async function dueSources(candidates, customKey, globalHours, isStale) {
  const due = [];
  for (const source of candidates) {
    const hours = present(source[customKey]) ? Number(source[customKey]) : globalHours;
    if (!hours) continue;
    if (await isStale(source.id, hours)) due.push(source);
  }
  return due;
}

function copyViewPreferences(settings, ui, storage) {
  const state = ui.getState();
  if (present(settings.channelSortOrder)) {
    state.setChannelSortOrder(settings.channelSortOrder);
  } else if (!state.channelSortOrderMigrated) {
    state.setChannelSortOrder('provider');
    Promise.resolve(storage.updateSettings({ channelSortOrder: 'provider' })).catch(() => {});
    state.setChannelSortOrderMigrated(true);
  }
  if (present(settings.categorySortOrder)) state.setCategorySortOrder(settings.categorySortOrder);
  if (present(settings.epgView)) state.setEpgView(settings.epgView);
  if (present(settings.epgVisibleHours)) {
    state.setEpgVisibleHours(settings.epgVisibleHours === 'auto' ? 'auto' : Number(settings.epgVisibleHours));
  }
  if (present(settings.epgClockFormat)) state.setEpgClockFormat(settings.epgClockFormat);
  if (present(settings.epgShowDate)) state.setEpgShowDate(settings.epgShowDate);
  if (present(settings.includeAllChannelsToPlaylist)) {
    state.setIncludeAllChannelsToPlaylist(settings.includeAllChannelsToPlaylist);
  }
}

/**
 * The automatic refresh of the library: stale live sources and stale on-demand
 * catalogues are synced in batches, one batch after another, the sources of a
 * batch side by side. `run({ periodic })` serves the first run at start (once
 * per page) and the check every ten minutes (skipped while one runs).
 */
export function createAutoRefresh({ getStorage, invoke, ui, t, services }) {
  let firstRunDone = false;
  let busy = false;

  const toast = (text) => services.addToast(text, 'error');
  const failure = (source, error) => t('autoSync.sourceFailed', {
    name: source.name, error: mapBackendError(errorText(error)) || t('autoSync.unknownError'),
  });

  async function syncInBatches({ due, batchSize, statusKey, prefix, syncOne, onBatchDone }) {
    const groups = batches(due, batchSize);
    const succeeded = [];
    let position = 0;
    for (const [index, group] of groups.entries()) {
      const state = ui.getState();
      state.setSyncStatusMessage(t(statusKey, {
        prefix, batch: index + 1, total: groups.length, names: group.map((source) => source.name).join(', '),
      }));
      state.setSyncProgress({ done: index + 1, total: groups.length });
      const failed = [];
      await Promise.all(group.map(async (source) => {
        position += 1;
        const progressPrefix = { index: position, count: due.length, name: source.name };
        const onProgress = (message) => ui.getState().setSyncStatusMessage(
          t('autoSync.sourceProgress', { ...progressPrefix, message }),
        );
        try {
          const result = await syncOne(source, onProgress);
          if (result && result.success === false) throw result.error ?? '';
          succeeded.push(source.id);
        } catch (error) {
          failed.push({ source, error });
        }
      }));
      onBatchDone(failed);
    }
    return succeeded;
  }

  async function run({ periodic }) {
    const storage = getStorage();
    if (!storage) return;
    if (!periodic && firstRunDone) return;
    if (periodic && busy) return;
    if (!periodic) firstRunDone = true;
    busy = true;
    try {
      await Promise.resolve(invoke('health_check')).catch(() => {});
      const [settingsAnswer, sourcesAnswer] = await Promise.all([storage.getSettings(), storage.getSources()]);
      const settings = settingsAnswer?.data ?? {};
      const sources = Array.isArray(sourcesAnswer?.data) ? sourcesAnswer.data : [];
      if (!periodic) copyViewPreferences(settings, ui, storage);

      const epgHours = settings.epgRefreshHours ?? 6;
      const vodHours = settings.vodRefreshHours ?? 24;
      const batchSize = Number(settings.epgSyncConcurrency ?? 0);
      if (sources.length === 0) return;

      const live = sources.filter((source) => isEnabled(source) && !source.vod_only);
      const onDemand = sources.filter((source) => (source.type === 'xtream' || source.type === 'stalker')
        && isEnabled(source) && !source.live_tv_only);
      const liveOn = epgHours > 0 || live.some((source) => Number(source.custom_refresh_interval) > 0);
      const onDemandOn = vodHours > 0 || onDemand.some((source) => Number(source.custom_vod_refresh_interval) > 0);
      if (periodic && !liveOn && !onDemandOn) return;
      const prefix = t(periodic ? 'autoSync.prefixPeriodic' : 'autoSync.prefixFirst');

      const dueLive = await dueSources(live, 'custom_refresh_interval', epgHours, services.isEpgStale);
      if (dueLive.length > 0) {
        ui.getState().setChannelSyncing(true);
        const succeeded = await syncInBatches({
          due: dueLive, batchSize, statusKey: 'autoSync.batchStatus', prefix,
          syncOne: (source, onProgress) => services.syncSource(source, onProgress),
          onBatchDone: (failed) => failed.forEach(({ source, error }) => toast(failure(source, error))),
        });
        if (succeeded.length > 0) {
          ui.getState().setSyncStatusMessage(t('autoSync.updatingGlobalEpgLinks'));
          await services.syncAllStaleGlobalEpgLinks((text) => ui.getState().setSyncStatusMessage(text), succeeded);
        }
        ui.getState().setSyncStatusMessage(null);
      }

      const dueOnDemand = await dueSources(onDemand, 'custom_vod_refresh_interval', vodHours, services.isVodStale);
      if (dueOnDemand.length > 0) {
        ui.getState().setVodSyncing(true);
        await syncInBatches({
          due: dueOnDemand, batchSize, statusKey: 'autoSync.vodBatchStatus', prefix,
          syncOne: (source, onProgress) => services.syncVodForSource(source, onProgress),
          onBatchDone: (failed) => notifyAutoSyncFailures(
            failed.map(({ source, error }) => ({ name: source.name, result: { success: false, error: errorText(error) } })),
            { addToast: (text, type) => services.addToast(text, type), t },
          ),
        });
        ui.getState().setSyncStatusMessage(null);
      }
    } catch (error) {
      toast(errorText(error) || t('autoSync.failed'));
    } finally {
      busy = false;
      const state = ui.getState();
      state.setChannelSyncing(false);
      state.setVodSyncing(false);
      state.setSyncProgress(null);
    }
  }

  return { run };
}
