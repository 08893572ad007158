import { beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '../../i18n/index.js';
import { createAutoRefresh } from './autoRefresh.js';

const source = (id, extra = {}) => ({ id, name: `Source ${id}`, type: 'xtream', enabled: true, ...extra });

async function freshUi() {
  vi.resetModules();
  return (await import('../../uiState/uiStore.js')).useUIStore;
}

function setUp({ settings = {}, sources = [], stale = () => true, syncSource, syncVod } = {}) {
  const statuses = [];
  const progress = [];
  const toasts = [];
  const services = {
    addToast: (text, kind) => toasts.push([kind, text]),
    isEpgStale: vi.fn(async (id, hours) => stale(id, hours, 'live')),
    isVodStale: vi.fn(async (id, hours) => stale(id, hours, 'vod')),
    syncSource: vi.fn(syncSource ?? (async () => ({ success: true }))),
    syncVodForSource: vi.fn(syncVod ?? (async () => ({ success: true }))),
    syncAllStaleGlobalEpgLinks: vi.fn(async () => {}),
  };
  const storage = {
    getSettings: vi.fn(async () => ({ success: true, data: settings })),
    getSources: vi.fn(async () => ({ success: true, data: sources })),
    updateSettings: vi.fn(async () => ({ success: true })),
  };
  return { statuses, progress, toasts, services, storage };
}

async function run(context, ui, options = { periodic: false }) {
  const unsubscribe = ui.subscribe((state, previous) => {
    if (state.syncStatusMessage !== previous.syncStatusMessage) context.statuses.push(state.syncStatusMessage);
    if (state.syncProgress !== previous.syncProgress) context.progress.push(state.syncProgress);
  });
  const refresh = context.refresh ?? createAutoRefresh({
    getStorage: () => context.storage, invoke: async () => null, ui, t: (key, values) => i18n.t(key, values), services: context.services,
  });
  context.refresh = refresh;
  await refresh.run(options);
  unsubscribe();
}

let ui;
beforeEach(async () => {
  localStorage.clear();
  ui = await freshUi();
});

describe('the automatic source refresh', () => {
  it('syncs all due sources in one batch when no batch size is set', async () => {
    const context = setUp({ sources: [1, 2, 3, 4, 5].map((id) => source(`s${id}`, { type: 'm3u' })) });
    await run(context, ui);
    expect(context.services.syncSource).toHaveBeenCalledTimes(5);
    expect(context.statuses[0]).toBe('Syncing… batch 1/1: Source s1, Source s2, Source s3, Source s4, Source s5');
    expect(context.services.syncAllStaleGlobalEpgLinks).toHaveBeenCalledWith(expect.any(Function), ['s1', 's2', 's3', 's4', 's5']);
    expect(ui.getState()).toMatchObject({ channelSyncing: false, syncProgress: null, syncStatusMessage: null });
  });

  it('runs batches one after another and numbers them', async () => {
    const active = new Set();
    let mostAtOnce = 0;
    const context = setUp({
      settings: { epgSyncConcurrency: 2 },
      sources: [1, 2, 3, 4, 5].map((id) => source(`s${id}`, { type: 'm3u' })),
      syncSource: async ({ id }, onProgress) => {
        active.add(id);
        mostAtOnce = Math.max(mostAtOnce, active.size);
        onProgress('Fetching channels');
        await new Promise((resolve) => { setTimeout(resolve, 1); });
        active.delete(id);
      },
    });
    await run(context, ui, { periodic: true });
    expect(mostAtOnce).toBe(2);
    expect(context.statuses.filter((text) => text?.includes('batch'))).toEqual([
      'Auto-syncing batch 1/3: Source s1, Source s2',
      'Auto-syncing batch 2/3: Source s3, Source s4',
      'Auto-syncing batch 3/3: Source s5',
    ]);
    expect(context.statuses).toContain('[5/5] Source s5: Fetching channels');
    expect(context.progress.filter(Boolean)).toEqual([{ done: 1, total: 3 }, { done: 2, total: 3 }, { done: 3, total: 3 }]);
  });

  it('never refreshes a source whose own interval is 0 and uses its own interval over the global one', async () => {
    const context = setUp({
      settings: { epgRefreshHours: 12, vodRefreshHours: 0 },
      sources: [source('never', { custom_refresh_interval: 0 }), source('own', { custom_refresh_interval: 2 }), source('global')],
    });
    await run(context, ui);
    expect(context.services.isEpgStale.mock.calls).toEqual([['own', 2], ['global', 12]]);
    expect(context.services.syncSource.mock.calls.map(([s]) => s.id)).toEqual(['own', 'global']);
    expect(context.services.isVodStale).not.toHaveBeenCalled();
  });

  it('picks live and on-demand candidates by type and flags', async () => {
    const context = setUp({
      sources: [
        source('x'), source('off', { enabled: false }), source('vodOnly', { vod_only: true }),
        source('liveOnly', { live_tv_only: true }), source('m', { type: 'm3u' }), source('st', { type: 'stalker' }),
      ],
    });
    await run(context, ui);
    expect(context.services.syncSource.mock.calls.map(([s]) => s.id)).toEqual(['x', 'liveOnly', 'm', 'st']);
    expect(context.services.syncVodForSource.mock.calls.map(([s]) => s.id)).toEqual(['x', 'vodOnly', 'st']);
  });

  it('reports failures: one toast per live source, one per on-demand batch', async () => {
    const context = setUp({
      sources: [source('a'), source('b')],
      syncSource: async ({ id }) => { if (id === 'a') throw 'IPC not connected'; },
      syncVod: async () => ({ success: false, error: '' }),
    });
    await run(context, ui);
    expect(context.toasts).toEqual([
      ['error', 'Auto-sync failed: Source a - MPV is not connected'],
      ['error', 'Auto-sync failed: Source a - Unknown error occurred\nAuto-sync failed: Source b - Unknown error occurred'],
    ]);
    expect(context.services.syncAllStaleGlobalEpgLinks).toHaveBeenCalledWith(expect.any(Function), ['b']);
  });

  it('copies view preferences on the first run only and stores the default sort order once', async () => {
    const context = setUp({ settings: { epgVisibleHours: '4', epgClockFormat: '24h', epgView: 'alternate' } });
    await run(context, ui);
    expect(ui.getState()).toMatchObject({
      channelSortOrder: 'provider', channelSortOrderMigrated: true, epgVisibleHours: 4, epgClockFormat: '24h', epgView: 'alternate',
    });
    expect(context.storage.updateSettings).toHaveBeenCalledWith({ channelSortOrder: 'provider' });
    ui.getState().setEpgClockFormat('12h');
    await run(context, ui);
    await run(context, ui, { periodic: true });
    expect(ui.getState().epgClockFormat).toBe('12h');
    expect(context.storage.getSettings).toHaveBeenCalledTimes(2);
  });

  it('skips a periodic check while a refresh runs', async () => {
    let release;
    const context = setUp({ sources: [source('a')], syncSource: () => new Promise((resolve) => { release = resolve; }) });
    const first = run(context, ui);
    await vi.waitFor(() => expect(release).toBeDefined());
    await run(context, ui, { periodic: true });
    expect(context.services.syncSource).toHaveBeenCalledTimes(1);
    release();
    await first;
  });

  it('shows an unexpected failure as a toast and clears the sync state', async () => {
    const context = setUp({ sources: [source('a')] });
    context.storage.getSources = async () => { throw new Error('store gone'); };
    ui.getState().setChannelSyncing(true);
    await run(context, ui);
    expect(context.toasts).toEqual([['error', 'store gone']]);
    expect(ui.getState().channelSyncing).toBe(false);
  });
});
