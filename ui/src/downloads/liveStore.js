// The page's one downloads store, over its local storage and the native
// commands, and the listener that feeds it the native progress.
import { invoke } from '../shell/core.js';
import { listen as shellListen } from '../shell/event.js';
import { save } from '../shell/dialog.js';
import i18n from '../i18n/index.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { useSettingsStore } from '../settings/store.js';
import { resolvePlayUrl } from '../sources/index.js';
import { createDownloadsStore } from './store.js';

export const DOWNLOAD_EVENT = 'download:event';

const browserStorage = () => (typeof window !== 'undefined' ? window.localStorage : undefined);

export const useDownloadsStore = createDownloadsStore({
  storage: browserStorage(),
  invoke,
  settings: () => useSettingsStore.getState(),
  saveDialog: save,
  resolvePlayUrl,
  alert: (text) => window.alert(text),
  translateError: mapBackendError,
  t: (key) => i18n.t(key),
});

/**
 * Passes every "download:event" to `store` (the page's own unless a test
 * gives one) for as long as the page lives; answers the release. A listener
 * that cannot be registered leaves the list without progress.
 */
export function listenDownloadEvents({ store = useDownloadsStore, listen = shellListen } = {}) {
  let release = null;
  let released = false;
  Promise.resolve()
    .then(() => listen(DOWNLOAD_EVENT, (message) => store.getState().updateDownloadProgress(message?.payload)))
    .then((stop) => {
      if (released) stop?.();
      else release = stop;
    }, () => {});
  return () => {
    released = true;
    Promise.resolve(release?.()).catch(() => {});
  };
}
