// The cloud library: one entry per provider key of the profile, listed at
// once, kept in memory only.
import { create } from 'zustand';
import { createPremiumizeClient } from './premiumize.js';
import { createTorboxClient } from './torbox.js';
import { fileKey, itemKey } from './cloudApi.js';

const EMPTY = Object.freeze({ isLoaded: false, isEnabled: true, isRefreshing: false, providers: [], loadedApiKeys: null });

/** The trimmed, non-empty provider keys of a settings blob, under their lower-case names. */
export function cloudProviderKeys(settings) {
  const given = settings?.features?.debrid_settings?.providerApiKeys;
  if (!given || typeof given !== 'object') return {};
  return Object.fromEntries(Object.entries(given)
    .filter(([, value]) => typeof value === 'string' && value.trim() !== '')
    .map(([name, value]) => [name.toLowerCase(), value.trim()]));
}

/** Whether the profile's settings switch the cloud tab on. */
export function cloudLibraryEnabled(settings) {
  const debrid = settings?.features?.debrid_settings;
  return debrid?.enabled === true && debrid?.cloudLibraryEnabled !== false;
}

/** A store over provider clients ({providerId -> client}). */
export function createCloudLibraryStore(clients = { torbox: createTorboxClient(), premiumize: createPremiumizeClient() }) {
  return create((set, get) => {
    const disabled = () => set({ ...EMPTY, isLoaded: true, isEnabled: false, loadedApiKeys: null });
    return {
      ...EMPTY,
      async load(keys, enabled) {
        if (!enabled) return disabled();
        const state = get();
        if (state.isRefreshing) return undefined;
        if (state.isLoaded && state.isEnabled && JSON.stringify(state.loadedApiKeys) === JSON.stringify(keys ?? {})) return undefined;
        return get().refresh(keys, enabled);
      },
      async refresh(keys, enabled) {
        if (!enabled) return disabled();
        const given = keys ?? {};
        const names = Object.keys(given);
        const entry = (name, extra) => ({
          providerId: name, providerName: clients[name]?.providerName ?? name, isLoading: false, errorMessage: null, items: [], ...extra,
        });
        set({ isEnabled: true, isRefreshing: true, loadedApiKeys: given, providers: names.map((name) => entry(name, { isLoading: Boolean(clients[name]) })) });
        const providers = await Promise.all(names.map(async (name) => {
          const client = clients[name];
          if (!client) return entry(name);
          try {
            return entry(name, { items: await client.listItems(given[name]) });
          } catch (error) {
            return entry(name, { errorMessage: error?.message || 'Failed to load cloud library.' });
          }
        }));
        set({ providers, isRefreshing: false, isLoaded: true });
        return undefined;
      },
      async resolvePlayback(key, item, file) {
        const client = clients[item?.providerId];
        if (!client) throw new Error(`Unsupported cloud provider: ${item?.providerId}`);
        const address = await client.resolvePlayback(key, item, file);
        const wanted = itemKey(item);
        set({
          providers: get().providers.map((provider) => ({
            ...provider,
            items: provider.items.map((entry) => (itemKey(entry) !== wanted ? entry : {
              ...entry, files: entry.files.map((one) => (fileKey(one) === fileKey(file) ? { ...one, playbackUrl: address } : one)),
            })),
          })),
        });
        return address;
      },
      clear: () => set({ ...EMPTY }),
    };
  });
}

export const useCloudLibraryStore = createCloudLibraryStore();
