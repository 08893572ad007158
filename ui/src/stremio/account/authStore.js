// The Stremio account this machine is signed in to: who, which of the three
// syncs run, when the last one ended and the account's library as last read.
// Those members are kept in local storage; the sign-in key only in the OS
// credential vault, and the password nowhere.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';

export const AUTH_STORE_KEY = 'stremio-auth-store';
export const AUTH_VAULT_KEY = 'stremio.authKey';
export const STORED_MEMBERS = Object.freeze(['user', 'syncLibrary', 'syncProgress', 'syncAddons', 'lastSyncTime', 'cloudLibraryItems']);

const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);
const messageOf = (error) => (typeof error === 'string' ? error : String(error?.message ?? ''));
const browserStorage = () => (typeof window !== 'undefined' ? window.localStorage : undefined);

// What a stored copy may bring back: the stored members, nothing else.
function storedPart(value) {
  if (!value || typeof value !== 'object') return {};
  const part = Object.fromEntries(STORED_MEMBERS.filter((member) => Object.hasOwn(value, member)).map((member) => [member, value[member]]));
  if (!Array.isArray(part.cloudLibraryItems)) delete part.cloudLibraryItems;
  return part;
}

/**
 * The store over `api` (the account client), `vault` ({get, put}),
 * `storage` (a Storage), `operations` () -> the sync ({syncNow,
 * syncPlaybackProgress, dismissFromContinueWatching}), `t` and `mapError`.
 * Answers {store, ready}: `ready` settles once the vault was asked for the key.
 */
export function createAuthStore({ api, vault, storage = browserStorage(), operations, t, mapError = () => '' }) {
  const store = create(persist((set, get) => ({
    authKey: null,
    user: null,
    syncLibrary: true,
    syncProgress: true,
    syncAddons: true,
    lastSyncTime: null,
    isSyncing: false,
    error: null,
    cloudLibraryItems: [],

    /** Signs in and starts the first sync; a failure is kept as `error` and passed on. */
    async login(email, password) {
      set({ isSyncing: true, error: null });
      let answer;
      try {
        answer = await api.loginStremio(email, password);
        if (typeof answer?.authKey !== 'string' || answer.authKey === '') throw new Error('');
      } catch (error) {
        set({ error: mapError(messageOf(error)) || t('stremio:account.loginFailed'), isSyncing: false });
        throw error;
      }
      await vault.put(AUTH_VAULT_KEY, answer.authKey);
      set({ authKey: answer.authKey, user: answer.user ?? null, cloudLibraryItems: [], isSyncing: false });
      operations().syncNow();
    },

    async logout() {
      const { authKey } = get();
      set({
        authKey: null, user: null, lastSyncTime: null, error: null, cloudLibraryItems: [],
        syncLibrary: false, syncProgress: false, syncAddons: false,
      });
      if (authKey) await quietly(() => api.logoutStremio(authKey));
      await vault.put(AUTH_VAULT_KEY, null);
    },

    setSyncLibrary: (on) => set({ syncLibrary: Boolean(on) }),
    setSyncProgress: (on) => set({ syncProgress: Boolean(on) }),
    setSyncAddons: (on) => set({ syncAddons: Boolean(on) }),

    syncNow: () => operations().syncNow(),
    syncPlaybackProgress: (...args) => operations().syncPlaybackProgress(...args),
    dismissFromContinueWatching: (metaId, type) => operations().dismissFromContinueWatching(metaId, type),
  }), {
    name: AUTH_STORE_KEY,
    version: 0,
    storage: createJSONStorage(() => storage),
    partialize: (state) => Object.fromEntries(STORED_MEMBERS.map((member) => [member, state[member]])),
    merge: (stored, current) => ({ ...current, ...storedPart(stored) }),
  }));

  const ready = quietly(async () => {
    const key = await vault.get(AUTH_VAULT_KEY);
    if (typeof key === 'string' && key !== '' && !store.getState().authKey) store.setState({ authKey: key });
  });
  return { store, ready };
}
