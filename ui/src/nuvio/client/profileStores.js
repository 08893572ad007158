// The active Nuvio profile's installed addons (kept in local storage) and its
// collections of catalog folders. Every change of the addon list is saved to
// the profile first and kept only once the service took it.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';

export const ADDON_STORE_KEY = 'kemra-nuvio-addons';
export const COLLECTION_STORE_KEY = 'kemra-nuvio-collections';

const messageOf = (error) => (typeof error === 'string' ? error : String(error?.message ?? ''));
const browserStorage = () => (typeof window !== 'undefined' ? window.localStorage : undefined);
const withList = (addons) => ({ addons, enabledAddons: addons.filter((addon) => addon.enabled !== false) });

// A stored entry is reused only when its manifest can serve something.
function usableManifest(manifest) {
  if (!manifest || typeof manifest !== 'object') return false;
  const id = String(manifest.id ?? '');
  if (id.startsWith('http') || id.includes('/manifest.json')) return false;
  const resources = Array.isArray(manifest.resources) ? manifest.resources : [];
  const catalogs = Array.isArray(manifest.catalogs) ? manifest.catalogs : [];
  return resources.length > 0 || catalogs.length > 0;
}

/**
 * deps: `api` (createNuvioApi), `fetchManifest` (url) -> manifest,
 * `addonBaseUrl`, `addonManifestUrl`, `clearAddonCaches`, `storage`, `now`,
 * `t`, `mapError`.
 */
export function createNuvioAddonStore({
  api, fetchManifest, addonBaseUrl, addonManifestUrl, clearAddonCaches = () => {}, storage = browserStorage(),
  now = () => Date.now(), t, mapError = () => '',
}) {
  const translated = (error, fallback) => mapError(messageOf(error)) || messageOf(error) || t(fallback);
  const rows = (addons) => addons.map((addon, position) => ({
    url: addonManifestUrl(addon.baseUrl), name: addon.manifest?.name ?? addon.id, enabled: addon.enabled !== false,
    sort_order: position,
  }));

  return create(persist((set, get) => {
    async function saveThenKeep(token, profile, addons, fallback) {
      set({ loading: true, error: null });
      try {
        await api.pushAddons(token, profile, rows(addons));
        set({ ...withList(addons) });
        clearAddonCaches();
      } catch (error) {
        const text = translated(error, fallback);
        set({ error: text });
        throw new Error(text);
      } finally {
        set({ loading: false });
      }
    }

    return {
      ...withList([]),
      loading: false,
      error: null,
      initialized: false,

      /** The profile's addon rows as installed addons, reusing the kept manifests. */
      async pullAddons(token, profile) {
        set({ loading: true, error: null });
        try {
          const list = await api.pullAddons(token, profile);
          if (list.length === 0) {
            set({ ...withList([]), initialized: true });
            clearAddonCaches();
            return;
          }
          const installed = get().addons;
          const addons = [];
          for (const row of list) {
            const url = String(row?.url ?? '');
            const base = addonBaseUrl(url);
            const known = installed.find((addon) => addon.baseUrl === base || addonManifestUrl(addon.baseUrl) === url);
            if (known && usableManifest(known.manifest)) {
              addons.push({ ...known, enabled: row.enabled !== false });
              continue;
            }
            try {
              const manifest = await fetchManifest(url);
              addons.push({ id: manifest.id, baseUrl: base, manifest, installedAt: now(), enabled: row.enabled !== false });
            } catch {
              addons.push({
                id: url, baseUrl: base, installedAt: now(), enabled: row.enabled !== false,
                manifest: { id: url, name: row?.name || url, resources: [], types: [], catalogs: [] },
              });
            }
          }
          set({ ...withList(addons), initialized: true });
          clearAddonCaches();
        } catch (error) {
          set({ error: translated(error, 'nuvio:account.pullAddonsFailed') });
        } finally {
          set({ loading: false });
        }
      },

      async addAddon(token, profile, url) {
        let manifest;
        try {
          manifest = await fetchManifest(url);
        } catch (error) {
          const text = translated(error, 'nuvio:account.addAddonFailed');
          set({ error: text });
          throw new Error(text);
        }
        if (get().addons.some((addon) => addon.id === manifest.id)) {
          const text = t('nuvio:account.addonInstalled', { name: manifest.name ?? manifest.id });
          set({ error: text });
          throw new Error(text);
        }
        const entry = { id: manifest.id, baseUrl: addonBaseUrl(url), manifest, installedAt: now(), enabled: true };
        await saveThenKeep(token, profile, [...get().addons, entry], 'nuvio:account.addAddonFailed');
      },

      removeAddon: (token, profile, id) => saveThenKeep(
        token, profile, get().addons.filter((addon) => addon.id !== id), 'nuvio:account.removeAddonFailed',
      ),

      toggleAddon: (token, profile, id) => saveThenKeep(
        token,
        profile,
        get().addons.map((addon) => (addon.id === id ? { ...addon, enabled: addon.enabled === false } : addon)),
        'nuvio:account.toggleAddonFailed',
      ),

      clearStore() {
        set({ ...withList([]), error: null, loading: false });
        clearAddonCaches();
      },
    };
  }, {
    name: ADDON_STORE_KEY,
    version: 0,
    storage: createJSONStorage(() => storage),
    partialize: (state) => ({ addons: state.addons }),
    merge: (stored, current) => {
      const addons = Array.isArray(stored?.addons) ? stored.addons.filter((addon) => addon && typeof addon === 'object') : [];
      return { ...current, ...withList(addons), initialized: Array.isArray(stored?.addons) || current.initialized };
    },
  }));
}

export function createNuvioCollectionStore({ storage = browserStorage() } = {}) {
  return create(persist((set) => ({
    collections: [],
    setCollections: (list) => set({ collections: Array.isArray(list) ? list : [] }),
  }), {
    name: COLLECTION_STORE_KEY,
    version: 0,
    storage: createJSONStorage(() => storage),
    partialize: (state) => ({ collections: state.collections }),
  }));
}
