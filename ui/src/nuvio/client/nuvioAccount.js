// The page's one Nuvio account: the service client over the shell's HTTP
// service, the account store with its tokens in the OS credential vault, and
// the profile's addon and collection stores.
import i18n from '../../i18n/index.js';
import { mapBackendError } from '../../i18n/mapBackendError.js';
import { vault } from '../../platform/vault.js';
import { useSettingsStore } from '../../settings/store.js';
import {
  addonBaseUrl, addonManifestUrl, clearAddonCaches, fetchAddonManifest, fetchMeta,
} from '../../addons/index.js';
import {
  effectiveTmdbKey, findTmdbByImdbId, getTmdbMovie, getTmdbTv, tmdbImageUrl,
} from '../../vod/index.js';
import { createNuvioApi } from './api.js';
import { createNuvioAuthStore } from './authStore.js';
import { createNuvioClient } from './client.js';
import { createNuvioAddonStore, createNuvioCollectionStore } from './profileStores.js';
import { linkNuvioPluginStore, linkedPluginState } from './pluginLink.js';
import { setPluginPushLink, startNuvioPlugins, useNuvioPluginStore } from '../scripts/nuvioPlugins.js';
import {
  createNuvioLibrary, fetchEpisodeProgress, markEpisodeWatched, watchContinueWatching,
} from './library.js';
import { createTmdbLookup } from './tmdbLookup.js';

const t = (key, options) => i18n.t(key, options);
const storage = typeof window !== 'undefined' ? window.localStorage : undefined;

let tokens = null;
const client = createNuvioClient({
  tokens: {
    current: () => tokens?.current(),
    refreshToken: () => tokens?.refreshToken(),
    replaced: (pair) => tokens?.replaced(pair),
    expired: () => tokens?.expired(),
  },
});
const api = createNuvioApi(client.request);

export const useNuvioAddonStore = createNuvioAddonStore({
  api, fetchManifest: fetchAddonManifest, addonBaseUrl, addonManifestUrl, clearAddonCaches, storage, t,
  mapError: mapBackendError,
});
export const useNuvioCollectionStore = createNuvioCollectionStore({ storage });

const auth = createNuvioAuthStore({
  api,
  client,
  vault,
  storage,
  links: () => ({
    addons: useNuvioAddonStore.getState(),
    collections: useNuvioCollectionStore.getState(),
    plugins: linkedPluginState() && {
      // The stored repositories are read first, so the pulled list is not overwritten by them.
      setPlugins: (rows) => startNuvioPlugins().then(() => linkedPluginState()?.setPlugins(rows)),
    },
  }),
  setTmdbApiKey: (key) => useSettingsStore.getState().setTmdbApiKey?.(key),
  t,
  mapError: mapBackendError,
});
({ tokens } = auth);

export const useNuvioAuthStore = auth.store;

// The profile's repository list: the sync hands the pulled rows to the plugin
// store, and the plugin store saves its changes to the active profile.
linkNuvioPluginStore(useNuvioPluginStore);
setPluginPushLink({
  canPush: () => Boolean(auth.store.getState().token && auth.store.getState().activeProfile),
  pushPlugins: (rows) => {
    const { token, activeProfile } = auth.store.getState();
    return api.pushPlugins(token, activeProfile.profile_index, rows);
  },
});

const { library, continueWatching } = createNuvioLibrary({
  auth: auth.store,
  api,
  storage,
  fetchMeta: (type, id) => fetchMeta(useNuvioAddonStore.getState().enabledAddons, type, id),
  tmdbLookup: createTmdbLookup({
    key: () => effectiveTmdbKey(auth.store.getState().settings?.features?.tmdb_settings, useSettingsStore.getState().tmdbApiKey),
    tmdb: { getTmdbMovie, getTmdbTv, findTmdbByImdbId },
    imageUrl: tmdbImageUrl,
  }),
});

/** The profile's starred library ({items, pullLibrary(), addToLibrary(meta), isInLibrary(id)}). */
export const useNuvioLibraryStore = library;

/** The continue-watching row ({items, refreshContinueWatching(force)}). */
export const useNuvioContinueWatchingStore = continueWatching;

/** Starts the row's triggers (profile changes, the sync-required event, every 3 minutes); answers the stop. */
export const startNuvioContinueWatching = () => watchContinueWatching({
  auth: auth.store, library, continueWatching,
});

/** A detail view's episode progress: video id -> {fraction, finished}. */
export const nuvioEpisodeProgress = (contentId) => fetchEpisodeProgress({ auth: auth.store, api }, contentId);

/** Saves an episode as watched ({contentId, type, videoId, season, episode}). */
export const markNuvioEpisodeWatched = (episode) => markEpisodeWatched({ auth: auth.store, api }, episode);

/** The service calls, for the Nuvio views (library, progress, plugins). */
export const nuvioApi = api;

/** Settles once the tokens and secret settings were read from the vault. */
export const nuvioAccountReady = auth.ready;

/** The start-up sync: once the tokens are read; nothing while signed out or without a profile. */
export const startNuvioSync = () => auth.ready.then(() => useNuvioAuthStore.getState().syncNow());

/** The account's state now, as the player's progress sinks read it. */
export const nuvioAccountSink = () => useNuvioAuthStore.getState();

/** The Nuvio progress push of the playback core, for one entry of the active profile. */
export async function pushNuvioProgress(entry) {
  const { token, activeProfile, pushProgress } = useNuvioAuthStore.getState();
  if (!token || !activeProfile) return;
  await pushProgress(token, activeProfile.profile_index, [entry]);
  globalThis.window?.dispatchEvent(new CustomEvent('kemra:nuvio-sync-required'));
}
