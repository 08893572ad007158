// The page-wide scrobbling service and Trakt catalogues, over the settings
// store and the shell's HTTP service; made on first use.
import { endpoint } from '../platform/endpoints.js';
import { shellFetch } from '../platform/shellFetch.js';
import { useSettingsStore } from '../settings/store.js';
import { createTraktCatalogs } from './catalogs.js';
import { createScrobbler } from './service.js';

let services = null;

function pageServices() {
  if (services) return services;
  const scrobbler = createScrobbler({
    fetch: shellFetch,
    endpoint,
    settings: {
      get: () => useSettingsStore.getState(),
      setTrakt: (fields) => useSettingsStore.getState().setTraktSettings(fields),
      setSimkl: (fields) => useSettingsStore.getState().setSimklSettings(fields),
    },
  });
  services = { scrobbler, catalogs: createTraktCatalogs({ scrobbler, endpoint }) };
  return services;
}

/** The page's scrobbling service (Trakt and Simkl accounts, the scrobble session). */
export const getScrobbler = () => pageServices().scrobbler;
/** The page's Trakt catalogue rows. */
export const getTraktCatalogs = () => pageServices().catalogs;
