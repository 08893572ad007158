// The installed Stremio addons: an ordered list kept in local storage, the
// built-in default appended at start when missing, and the account push that
// keeps the Stremio account's list in step when the account link says so.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import i18n from '../i18n/index.js';
import { endpoint } from '../platform/endpoints.js';
import { addonBaseUrl, addonManifestUrl } from './addresses.js';
import { addonClient } from './client.js';

export const STREMIO_ADDONS_STORAGE_KEY = 'stremio-addons';
// Subtitles come from the player's own subtitle search; a stored copy of this addon is dropped.
const RETIRED_ADDON_IDS = new Set(['opensubtitles-v3']);

const browserStorage = () => (typeof window !== 'undefined' ? window.localStorage : undefined);

/** The addons the page brings: the manifest address of the default metadata addon. */
export const defaultAddonManifests = () => [endpoint('cinemeta')];

const isAddon = (entry) => Boolean(entry && typeof entry === 'object' && entry.id && typeof entry.baseUrl === 'string');

/** A stored list as the store keeps it: valid entries only, retired addons dropped. */
export function cleanStoredAddons(list) {
  return (Array.isArray(list) ? list : []).filter((entry) => isAddon(entry) && !RETIRED_ADDON_IDS.has(entry.id));
}

const withList = (addons) => ({ addons, enabledAddons: addons.filter((addon) => addon.enabled !== false) });

/** The list as the account stores it: each addon by its manifest address, with its manifest. */
export const accountAddonEntries = (addons) => addons.map((addon) => ({
  transportUrl: addonManifestUrl(addon.baseUrl),
  manifest: addon.manifest,
}));

/**
 * The store over `client` (the addon client), `storage` (a Storage),
 * `now` () -> ms and `defaults` () -> manifest addresses.
 *
 * The account link ({isActive () -> boolean, pushAddons (entries) -> promise})
 * is set by whoever signs in to the Stremio account; without one, or while it
 * is not active, nothing is pushed.
 */
export function createStremioAddonStore({
  client = addonClient, storage = browserStorage(), now = Date.now, defaults = defaultAddonManifests,
} = {}) {
  return create(persist((set, get) => {
    const linkActive = () => {
      try {
        return Boolean(get().accountLink?.isActive());
      } catch {
        return false;
      }
    };

    async function pushList() {
      await get().accountLink.pushAddons(accountAddonEntries(get().addons));
      set({ addonsReordered: false });
    }

    // A changed list: the caches forget answers given in the old order, and the account learns it.
    function changeList(addons, { push = true } = {}) {
      set(withList(addons));
      client.clearAddonCaches();
      if (push && linkActive()) pushList().catch(() => {});
    }

    return {
      ...withList([]),
      initialized: false,
      addonsReordered: false,
      accountLink: null,

      setAccountLink(link) {
        set({ accountLink: link ?? null });
      },

      async initializeDefaults() {
        if (get().initialized) return;
        set({ initialized: true });
        for (const url of defaults()) {
          try {
            const manifest = await client.fetchAddonManifest(url);
            if (get().addons.some((addon) => addon.id === manifest.id)) continue;
            const entry = { id: manifest.id, baseUrl: addonBaseUrl(url), manifest, installedAt: now(), isDefault: true };
            changeList([...get().addons, entry], { push: false });
          } catch {
            // the default comes back at the next start
          }
        }
      },

      async addAddon(url) {
        const manifest = await client.fetchAddonManifest(url);
        if (get().addons.some((addon) => addon.id === manifest.id)) {
          throw new Error(i18n.t('stremio:addons.manager.alreadyInstalled', { name: manifest.name ?? manifest.id }));
        }
        changeList([...get().addons, { id: manifest.id, baseUrl: addonBaseUrl(url), manifest, installedAt: now() }]);
      },

      removeAddon(id) {
        changeList(get().addons.filter((addon) => addon.id !== id));
      },

      toggleAddon(id) {
        changeList(get().addons.map((addon) => (addon.id === id ? { ...addon, enabled: addon.enabled === false } : addon)));
      },

      reorderAddons(index, direction) {
        const addons = [...get().addons];
        const other = direction === 'up' ? index - 1 : index + 1;
        if (index < 0 || index >= addons.length || other < 0 || other >= addons.length) return;
        [addons[index], addons[other]] = [addons[other], addons[index]];
        changeList(addons, { push: false });
        set({ addonsReordered: true });
      },

      async syncAddonPositions() {
        if (!linkActive()) return;
        await pushList();
      },

      /**
       * Appends the account's addons ({transportUrl, manifest}) that are not
       * installed by base address or manifest id; installed ones stay as they
       * are. Answers how many were added.
       */
      mergeAddons(entries) {
        const added = [];
        const installed = get().addons;
        for (const entry of Array.isArray(entries) ? entries : []) {
          const manifest = entry?.manifest;
          if (!manifest?.id || typeof entry.transportUrl !== 'string') continue;
          const baseUrl = addonBaseUrl(entry.transportUrl);
          const known = [...installed, ...added].some((addon) => addon.baseUrl === baseUrl || addon.id === manifest.id);
          if (!known) added.push({ id: manifest.id, baseUrl, manifest, installedAt: now() });
        }
        if (added.length > 0) changeList([...installed, ...added], { push: false });
        return added.length;
      },

      /** The account holds the current order now. */
      markPositionsSynced() {
        set({ addonsReordered: false });
      },
    };
  }, {
    name: STREMIO_ADDONS_STORAGE_KEY,
    version: 0,
    storage: createJSONStorage(() => storage),
    partialize: (state) => ({ addons: state.addons }),
    merge: (stored, current) => ({ ...current, ...withList(cleanStoredAddons(stored?.addons)) }),
  }));
}

export const useStremioAddonStore = createStremioAddonStore();
