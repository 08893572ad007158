import { invoke } from '../shell/core.js';
import { fetchProxy } from '../platform/fetchProxy.js';
import { endpoint } from '../platform/endpoints.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { useSettingsStore } from '../settings/store.js';
import { builtInKey } from '../settings/builtInKeys.js';
import { createOpenSubtitlesClient } from './openSubtitles.js';
import { createSubSourceClient } from './subSource.js';

// The subtitle clients as the program uses them: through the shell's HTTP
// service, at the hosts of the endpoint table, with the settings store and the
// OS credential store behind the OpenSubtitles login.

export const openSubtitles = createOpenSubtitlesClient({
  http: fetchProxy,
  baseUrl: () => endpoint('opensubtitles'),
  consumerKey: () => builtInKey(useSettingsStore.getState(), 'openSubtitlesConsumerKey'),
  subtitleSettings: () => useSettingsStore.getState().subtitleSettings,
  readCredentials: () => invoke('get_opensubtitles_credentials'),
  mergeSubtitleSettings: (partial) => useSettingsStore.getState().setSubtitleSettings(partial),
  translateError: mapBackendError,
});

export const subSource = createSubSourceClient({
  http: fetchProxy,
  baseUrl: () => endpoint('subsource'),
  translateError: mapBackendError,
});
