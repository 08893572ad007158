// What the sync modules share: the library, the bridge, the stored sources,
// the settings, the clock, the bulk writer and the guide import API. Tests
// build one over their own fakes; the page uses the default one.

import { bulkWriter, createBulkWriter } from '../library/bulkWriter.js';
import { dbEvents } from '../library/events.js';
import { createLibraryAccess, libraryAccess } from '../library/access/index.js';
import { db as libraryDb } from '../library/libraryDb.js';
import { useSettingsStore } from '../settings/store.js';
import { Database, invoke as shellInvoke, isDesktopShell, listen as shellListen } from '../shell/index.js';
import { XtreamClient, StalkerClient, fetchAndParseM3U } from '../sources/index.js';
import { createEpgImportApi, epgImportApi } from './epgImportApi.js';

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Options (all optional): `db`, `invoke`, `listen`, `storage` (the
 * window.storage object), `settings()` (the settings object), `now()` (ms),
 * `sleep(ms)`, `openDatabase(path)`, `desktop()` (inside the shell), `restoreUserCustomizations`,
 * `clients` ({ xtream(config, id), stalker(config, id), loadM3u(url, id, ua) }),
 * `syncStalkerEpg`, `syncAllStaleGlobalEpgLinks` (programmes stored: 0 until
 * those syncs exist), `playback()` ({ resolving, lastStart }: a stream
 * starting now, the ms of the last start), `saveGlobalEpgLinks(links)`.
 */
export function createSyncContext(options = {}) {
  const invoke = options.invoke ?? shellInvoke;
  const custom = options.invoke !== undefined;
  const access = options.db ? createLibraryAccess(options.db, { invoke }) : libraryAccess;
  return {
    db: options.db ?? libraryDb,
    invoke,
    events: dbEvents,
    storage: () => options.storage ?? (typeof window !== 'undefined' ? window.storage : undefined),
    settings: options.settings ?? (() => useSettingsStore.getState()),
    now: options.now ?? (() => Date.now()),
    sleep: options.sleep ?? wait,
    openDatabase: options.openDatabase ?? ((path) => Database.load(path)),
    desktop: options.desktop ?? isDesktopShell,
    restoreUserCustomizations: options.restoreUserCustomizations ?? (() => access.restoreUserCustomizations()),
    removeSourceLiveData: (sourceId) => access.deleteSourceLiveData(sourceId),
    syncStalkerEpg: options.syncStalkerEpg ?? (async () => 0),
    syncAllStaleGlobalEpgLinks: options.syncAllStaleGlobalEpgLinks ?? (async () => 0),
    playback: options.playback ?? (() => ({
      resolving: typeof window !== 'undefined' && window.isPlaybackResolving === true,
      lastStart: typeof window !== 'undefined' ? Number(window.lastPlaybackTime ?? 0) : 0,
    })),
    saveGlobalEpgLinks: options.saveGlobalEpgLinks ?? (async (links) => {
      const answer = await useSettingsStore.getState().setGlobalEpgLinks?.(links);
      if (answer?.success === false) throw new Error(answer.error || 'Saving the guide links failed');
    }),
    writer: custom ? createBulkWriter({ invoke }) : bulkWriter,
    epg: custom || options.listen ? createEpgImportApi({ invoke, listen: options.listen ?? shellListen }) : epgImportApi,
    clients: {
      xtream: (config, id) => new XtreamClient(config, id),
      stalker: (config, id) => new StalkerClient(config, id),
      loadM3u: (url, id, userAgent) => fetchAndParseM3U(url, id, userAgent),
      ...(options.clients ?? {}),
    },
  };
}
