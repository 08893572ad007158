// The page's one probe client, over the shell, the library and the stores.

import i18next from '../i18n/index.js';
import { dbEvents } from '../library/index.js';
import { libraryAccess } from '../library/access/index.js';
import { useSettingsStore } from '../settings/store.js';
import { invoke, listen } from '../shell/index.js';
import { useToastStore } from '../uiState/toasts.js';
import { clearMetadataCache } from '../player/index.js';
import { resolvePlayUrl } from '../sources/index.js';
import { createProbeClient } from './client.js';

async function getSource(id) {
  if (!window.storage?.getSource) return null;
  return (await window.storage.getSource(id))?.data ?? null;
}

export const probeClient = createProbeClient({
  invoke,
  listen,
  writeMetadata: (rows) => libraryAccess.upsertChannelMetadata(rows),
  clearMetadataCache: () => clearMetadataCache(),
  notify: (table, type) => dbEvents.notify(table, type),
  now: () => new Date(),
  getSource,
  resolvePlayUrl: (sourceId, url) => resolvePlayUrl(sourceId, url),
  settings: () => useSettingsStore.getState(),
  toast: (message, type) => useToastStore.getState().addToast(message, type),
  t: (key, values) => i18next.t(key, { ns: 'common', ...values }),
});

export const {
  quickProbeRunning, checkProbeFfmpegStatus, probeSingleStream, pauseChannelProbe, resumeChannelProbe,
  cancelChannelProbe, runChannelProbe, saveProbeMetadata, probeChannelFromMenu, quickProbeChannel,
} = probeClient;
