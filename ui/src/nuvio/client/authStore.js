// The Nuvio account this machine is signed in to: who, which profile is
// active, the profile's settings and home-layout blobs, and the sync that
// pulls the profile's data. Local storage keeps the user, the active profile
// and the blobs without their secret members; the two tokens, the debrid
// provider keys and the TMDB key live only in the OS credential vault.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';

export const AUTH_STORE_KEY = 'kemra-nuvio-auth';
export const VAULT_KEYS = Object.freeze({
  accessToken: 'nuvio.accessToken',
  refreshToken: 'nuvio.refreshToken',
  providerKeys: 'nuvio.providerApiKeys',
  tmdb: 'nuvio.tmdbApiKey',
});
export const MAX_PROFILES = 4;
// The avatar colours a new profile may take; the first is the default.
export const PROFILE_COLOURS = Object.freeze(['#00d4ff', '#ff007f', '#a020f0', '#00ff7f', '#ffaa00', '#ff0000', '#0088ff', '#ffffff']);
export const SYNC_INTERVAL_MS = 60_000;
export const CONTINUE_WATCHING_PREFIXES = Object.freeze(['nuvio_cw_cursor_', 'nuvio_cw_initialized_', 'nuvio_cw_entries_']);
const PROFILE_FIELDS = [
  'profile_index', 'name', 'avatar_color_hex', 'uses_primary_addons', 'uses_primary_plugins', 'avatar_id', 'avatar_url',
];
const EMPTY_BLOB = () => ({ version: 3, features: {} });

const messageOf = (error) => (typeof error === 'string' ? error : String(error?.message ?? ''));
const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);
const browserStorage = () => (typeof window !== 'undefined' ? window.localStorage : undefined);
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

/** The lowest profile index of 1 to 4 no profile holds; 1 when all are taken. */
export function freeProfileIndex(profiles) {
  const taken = new Set((profiles ?? []).map((profile) => Number(profile?.profile_index)));
  for (let index = 1; index <= MAX_PROFILES; index += 1) if (!taken.has(index)) return index;
  return 1;
}

/** The blob's secret members: {providerApiKeys (object|null), tmdbApiKey (text|null)}. */
export function blobSecrets(blob) {
  const features = isObject(blob?.features) ? blob.features : {};
  const keys = features.debrid_settings?.providerApiKeys;
  const tmdb = features.tmdb_settings?.apiKey;
  return { providerApiKeys: isObject(keys) ? keys : null, tmdbApiKey: typeof tmdb === 'string' && tmdb !== '' ? tmdb : null };
}

/** The blob without its secret members, as local storage may hold it. */
export function withoutSecrets(blob) {
  if (!isObject(blob)) return blob ?? null;
  const features = isObject(blob.features) ? { ...blob.features } : {};
  if (isObject(features.debrid_settings)) {
    const { providerApiKeys: _keys, ...debrid } = features.debrid_settings;
    features.debrid_settings = debrid;
  }
  if (isObject(features.tmdb_settings)) {
    const { apiKey: _key, ...tmdb } = features.tmdb_settings;
    features.tmdb_settings = tmdb;
  }
  return { ...blob, features };
}

/** The stored blob with the vault's secret members put back. */
export function withSecrets(blob, { providerApiKeys, tmdbApiKey }) {
  if (!isObject(blob) || (!providerApiKeys && !tmdbApiKey)) return blob ?? null;
  const features = isObject(blob.features) ? { ...blob.features } : {};
  if (providerApiKeys) features.debrid_settings = { ...(features.debrid_settings ?? {}), providerApiKeys };
  if (tmdbApiKey) features.tmdb_settings = { ...(features.tmdb_settings ?? {}), apiKey: tmdbApiKey };
  return { ...blob, features };
}

const sortProfiles = (profiles) => [...profiles].filter(isObject)
  .sort((a, b) => Number(a.profile_index) - Number(b.profile_index));

/**
 * deps: `api` (createNuvioApi), `client` ({clearCache}), `vault` ({get,
 * put}), `storage` (local storage), `links` () -> {addons (the addon store's
 * state), collections (the collection store's state), plugins (the plugin
 * store's state, or null while none is linked)}, `setTmdbApiKey` (text),
 * `now`, `t`, `mapError`.
 *
 * Answers {store, ready, tokens}: `ready` settles once the vault was read;
 * `tokens` is the client's view of the sign-in tokens.
 */
export function createNuvioAuthStore({
  api, client, vault, storage = browserStorage(), links, setTmdbApiKey = () => {}, now = () => Date.now(),
  t, mapError = () => '',
}) {
  let profilesRun = null;
  let syncRun = null;
  const translated = (error, fallback) => mapError(messageOf(error)) || messageOf(error) || t(fallback);

  async function storeSecrets(blob) {
    const { providerApiKeys, tmdbApiKey } = blobSecrets(blob);
    await vault.put(VAULT_KEYS.providerKeys, providerApiKeys ? JSON.stringify(providerApiKeys) : null);
    await vault.put(VAULT_KEYS.tmdb, tmdbApiKey);
  }

  async function storeTokens(accessToken, refreshToken) {
    await vault.put(VAULT_KEYS.accessToken, accessToken ?? null);
    await vault.put(VAULT_KEYS.refreshToken, refreshToken ?? null);
  }

  const copyTmdbKey = (blob) => {
    const { tmdbApiKey } = blobSecrets(blob);
    if (tmdbApiKey) setTmdbApiKey(tmdbApiKey);
  };

  function forgetContinueWatching() {
    try {
      const names = [];
      for (let i = 0; i < (storage?.length ?? 0); i += 1) names.push(storage.key(i));
      for (const name of names) {
        if (CONTINUE_WATCHING_PREFIXES.some((prefix) => name?.startsWith(prefix))) storage.removeItem(name);
      }
    } catch {
      // the cache is rebuilt by the next full pull
    }
  }

  const store = create(persist((set, get) => {
    const signedIn = () => Boolean(get().token);
    const activeIndex = () => get().activeProfile?.profile_index ?? null;

    async function signedOut() {
      set({ token: null, refreshToken: null, user: null, activeProfile: null, profiles: [] });
      await storeTokens(null, null);
    }

    async function enter(answer, fallback) {
      set({ isSyncing: true, error: null });
      try {
        const token = answer?.access_token;
        if (typeof token !== 'string' || token === '') throw new Error(messageOf(answer?.msg ?? ''));
        const user = answer.user ? { id: answer.user.id ?? null, email: answer.user.email ?? null } : null;
        set({ token, refreshToken: answer.refresh_token ?? null, user });
        await storeTokens(token, answer.refresh_token ?? null);
        await get().fetchProfiles();
      } catch (error) {
        set({ error: translated(error, fallback) });
        throw error;
      } finally {
        set({ isSyncing: false });
      }
    }

    async function authenticate(call, fallback) {
      set({ isSyncing: true, error: null });
      let answer;
      try {
        answer = await call();
      } catch (error) {
        set({ error: translated(error, fallback), isSyncing: false });
        throw error;
      }
      await enter(answer, fallback);
    }

    async function runSync() {
      const { token, activeProfile } = get();
      set({ isSyncing: true, error: null });
      try {
        const index = activeProfile.profile_index;
        const settings = await api.pullSettings(token, index);
        const blob = isObject(settings) ? settings : EMPTY_BLOB();
        set({ settings: blob });
        await storeSecrets(blob);
        copyTmdbKey(blob);
        const layout = await api.pullHomeLayout(token, index);
        set({ homeCatalogSettings: isObject(layout) ? layout : null });
        links().collections?.setCollections(await api.pullCollections(token, index));
        const plugins = await api.pullPlugins(token, index);
        await links().plugins?.setPlugins?.(plugins);
        const addonIndex = index !== 1 && activeProfile.uses_primary_addons ? 1 : index;
        await links().addons?.pullAddons(token, addonIndex);
        set({ lastSyncTime: now() });
      } catch (error) {
        set({ error: translated(error, 'nuvio:account.syncFailed') });
      } finally {
        set({ isSyncing: false });
      }
    }

    return {
      token: null,
      refreshToken: null,
      user: null,
      activeProfile: null,
      settings: null,
      homeCatalogSettings: null,
      profiles: [],
      isSyncing: false,
      error: null,
      lastSyncTime: null,

      login: (email, password) => authenticate(() => api.signIn(email, password), 'nuvio:account.loginFailed'),
      signup: (email, password) => authenticate(() => api.signUp(email, password), 'nuvio:account.registerFailed'),

      async logout() {
        const { token } = get();
        if (token) await quietly(() => api.signOut(token));
        await quietly(() => links().addons?.clearStore());
        forgetContinueWatching();
        set({
          token: null, refreshToken: null, user: null, profiles: [], activeProfile: null, error: null, lastSyncTime: null,
        });
        client.clearCache();
        await storeTokens(null, null);
        await storeSecrets(null);
      },

      /** The account's profiles; a call while one runs shares it. Errors are ignored. */
      fetchProfiles() {
        if (profilesRun) return profilesRun;
        profilesRun = (async () => {
          try {
            const { token } = get();
            if (!token) return;
            const profiles = sortProfiles(await api.pullProfiles(token));
            const active = activeIndex();
            const kept = active == null ? null : profiles.find((profile) => profile.profile_index === active) ?? null;
            set({ profiles, activeProfile: kept });
          } catch {
            // the list stays as it was
          } finally {
            profilesRun = null;
          }
        })();
        return profilesRun;
      },

      /** Makes the profile active; false when it cannot be (no token, no profile, a PIN needed and not given). */
      async selectProfile(index, pin) {
        const { token, profiles } = get();
        if (!token) return false;
        const profile = profiles.find((entry) => entry.profile_index === index);
        if (!profile) return false;
        const hasPin = pin !== undefined && pin !== null && pin !== '';
        if (profile.pin_enabled && !hasPin) return false;
        if (hasPin) {
          const answer = await api.verifyPin(token, index, String(pin));
          if (!answer?.unlocked) {
            throw new Error((answer?.message && (mapError(answer.message) || answer.message)) || t('nuvio:profiles.incorrectPin'));
          }
        }
        set({ activeProfile: profile, lastSyncTime: null });
        get().syncNow();
        return true;
      },

      async createProfile(name, colour, avatarId = null, avatarUrl = null) {
        const { token, profiles } = get();
        if (!token) return;
        const created = {
          profile_index: freeProfileIndex(profiles), name, avatar_color_hex: colour, uses_primary_addons: false,
          uses_primary_plugins: false, avatar_id: avatarId, avatar_url: avatarUrl,
        };
        const list = [...profiles.map((profile) => Object.fromEntries(PROFILE_FIELDS.map((field) => [field, profile[field] ?? null]))), created];
        await api.pushProfiles(token, list);
        await get().fetchProfiles();
      },

      async deleteProfile(index) {
        const { token } = get();
        if (!token) return;
        const wasActive = activeIndex() === index;
        await api.deleteProfile(token, index);
        await get().fetchProfiles();
        if (!wasActive) return;
        const remaining = get().profiles.filter((profile) => profile.profile_index !== index);
        set({ activeProfile: null });
        if (remaining[0] && !remaining[0].pin_enabled) await get().selectProfile(remaining[0].profile_index);
      },

      async fetchSettings() {
        const { token } = get();
        const index = activeIndex();
        if (!token || index == null) return;
        try {
          const settings = await api.pullSettings(token, index);
          const blob = isObject(settings) ? settings : EMPTY_BLOB();
          set({ settings: blob });
          await storeSecrets(blob);
          copyTmdbKey(blob);
        } catch {
          // the kept blob stays
        }
      },

      /** Merges `changes` into the blob's features and saves it. */
      async updateSettings(changes) {
        const { token } = get();
        const index = activeIndex();
        try {
          if (!token || index == null) throw new Error('');
          const current = isObject(get().settings) ? get().settings : EMPTY_BLOB();
          const blob = { ...current, features: { ...(current.features ?? {}), ...changes } };
          await api.pushSettings(token, index, blob);
          set({ settings: blob });
          await storeSecrets(blob);
          copyTmdbKey(blob);
        } catch (error) {
          throw new Error(translated(error, 'nuvio:settings.updateFailed'));
        }
      },

      async fetchHomeCatalogSettings() {
        const { token } = get();
        const index = activeIndex();
        if (!token || index == null) return;
        try {
          const layout = await api.pullHomeLayout(token, index);
          set({ homeCatalogSettings: isObject(layout) ? layout : null });
        } catch {
          // the kept layout stays
        }
      },

      async updateHomeCatalogSettings(blob) {
        const { token } = get();
        const index = activeIndex();
        try {
          if (!token || index == null) throw new Error('');
          await api.pushHomeLayout(token, index, blob);
          set({ homeCatalogSettings: blob });
        } catch (error) {
          throw new Error(translated(error, 'nuvio:settings.homeLayoutFailed'));
        }
      },

      /** Pulls the profile's data; shared while running, at most once a minute unless forced. */
      syncNow(force = false) {
        if (!signedIn() || !get().activeProfile) return Promise.resolve();
        if (syncRun) return syncRun;
        const last = get().lastSyncTime;
        if (!force && last != null && now() - last < SYNC_INTERVAL_MS) return Promise.resolve();
        if (force) client.clearCache();
        syncRun = runSync().finally(() => {
          syncRun = null;
        });
        return syncRun;
      },

      fetchProgress: (token, profile, _since, limit) => api.pullProgress(token, profile, limit),
      pushProgress: (token, profile, entries) => api.pushProgress(token, profile, entries),

      /** The sign-in state after a refresh that failed. */
      signedOut,
    };
  }, {
    name: AUTH_STORE_KEY,
    version: 0,
    storage: createJSONStorage(() => storage),
    partialize: (state) => ({
      user: state.user,
      activeProfile: state.activeProfile,
      settings: withoutSecrets(state.settings),
      homeCatalogSettings: state.homeCatalogSettings,
    }),
    merge: (stored, current) => ({
      ...current,
      user: stored?.user ?? null,
      activeProfile: stored?.activeProfile ?? null,
      settings: withoutSecrets(stored?.settings ?? null),
      homeCatalogSettings: stored?.homeCatalogSettings ?? null,
    }),
  }));

  const ready = quietly(async () => {
    const [accessToken, refreshToken, keysText, tmdbApiKey] = await Promise.all([
      vault.get(VAULT_KEYS.accessToken), vault.get(VAULT_KEYS.refreshToken),
      vault.get(VAULT_KEYS.providerKeys), vault.get(VAULT_KEYS.tmdb),
    ]);
    let providerApiKeys = null;
    try {
      providerApiKeys = keysText ? JSON.parse(keysText) : null;
    } catch {
      providerApiKeys = null;
    }
    const state = store.getState();
    store.setState({
      token: state.token ?? accessToken ?? null,
      refreshToken: state.refreshToken ?? refreshToken ?? null,
      settings: withSecrets(state.settings, { providerApiKeys: isObject(providerApiKeys) ? providerApiKeys : null, tmdbApiKey }),
    });
  });

  const tokens = {
    current: () => store.getState().token,
    refreshToken: () => store.getState().refreshToken,
    async replaced({ accessToken, refreshToken }) {
      store.setState({ token: accessToken, refreshToken });
      await storeTokens(accessToken, refreshToken);
    },
    expired: () => store.getState().signedOut(),
  };

  return { store, ready, tokens };
}
