// What the manager reads and writes, in one object so tests can hand in their own.

import { db } from '../../library/index.js';
import { libraryAccess } from '../../library/access/index.js';
import { saveCsvFile, saveJsonFile, saveM3UFile } from '../../platform/fileDialogs.js';
import { SETTINGS_COMMANDS } from '../../settings/commands.js';
import { useSettingsStore } from '../../settings/store.js';
import { invoke } from '../../shell/index.js';
import { resolvePlayUrl } from '../../sources/index.js';
import { probeClient } from '../defaultClient.js';
import { sportsLinks } from './sportsLinks.js';

function localStore() {
  try {
    return globalThis.window?.localStorage ?? null;
  } catch {
    return null;
  }
}

export const defaultServices = Object.freeze({
  client: probeClient,
  query: (sql, values) => db.query(sql, values),
  getSources: async () => (await globalThis.window?.storage?.getSources?.())?.data ?? [],
  bulkUpdateChannels: (items) => libraryAccess.bulkUpdateChannels(items),
  updateFailoverMemberPriorities: (items) => libraryAccess.updateFailoverMemberPriorities(items),
  saveCsvFile,
  saveJsonFile,
  saveM3UFile,
  resolvePlayUrl: (sourceId, url) => resolvePlayUrl(sourceId, url),
  openExternalUrl: (url) => invoke(SETTINGS_COMMANDS.openExternalUrl, { url }),
  globalUserAgent: () => useSettingsStore.getState().globalLiveTvUserAgent,
  storage: localStore(),
  now: () => new Date(),
  sportsLinks,
});
