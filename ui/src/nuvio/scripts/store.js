// The store of provider-script repositories and their scrapers, script texts
// included, so scrapers run after a restart without a download. It lives in
// the library's app_kv (`bindPluginStore`): script texts outgrow local storage.
import { create } from 'zustand';
import { loadProviderRepository, placeholderName } from './repositories.js';

export const PLUGINS_KEY = 'kemra-nuvio-plugins';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const sameAddress = (a, b) => String(a).toLowerCase() === String(b).toLowerCase();

/** A stored value -> the persisted members, or null when it is not one. */
export function readPluginState(value) {
  const inner = isObject(value) && isObject(value.state) ? value.state : value;
  if (!isObject(inner) || !Array.isArray(inner.repositories) || !Array.isArray(inner.scrapers)) return null;
  return {
    pluginsEnabled: inner.pluginsEnabled !== false,
    groupStreamsByRepository: inner.groupStreamsByRepository === true,
    repositories: inner.repositories.filter(isObject).map((repo) => ({ ...repo, isRefreshing: false })),
    scrapers: inner.scrapers.filter((scraper) => isObject(scraper) && typeof scraper.code === 'string'),
  };
}

/**
 * Options: `fetchText(url)` (the body or an Error with the text to show),
 * `pushPlugins(rows)` (saves the list to the signed-in profile; absent or
 * failing is ignored), `canPush()` (signed in with an active profile),
 * `errorText(error)` (the translated text of a failure, "" when none), `now`.
 */
export function createNuvioPluginStore({ fetchText, pushPlugins = async () => {}, canPush = () => false, errorText = () => '', now = Date.now }) {
  return create((set, get) => {
    const load = (url, known) => loadProviderRepository(url, known, { fetchText, now });
    const knownOf = (url) => Object.fromEntries(get().scrapers.filter((s) => s.repositoryUrl === url).map((s) => [s.id, s]));
    const shown = (error, fallback) => errorText(error) || error?.message || fallback;
    const replaceRepo = (url, repo) => set({ repositories: get().repositories.map((r) => (r.manifestUrl === url ? repo : r)) });
    const replaceScrapers = (url, scrapers) => set({
      scrapers: [...get().scrapers.filter((s) => s.repositoryUrl !== url), ...scrapers],
    });

    async function push() {
      if (!canPush()) return;
      const rows = get().repositories.map((repo, index) => ({ url: repo.manifestUrl, name: repo.name, enabled: true, sort_order: index }));
      try {
        await pushPlugins(rows);
      } catch {
        // The profile catches up with the next change.
      }
    }

    return {
      pluginsEnabled: true,
      groupStreamsByRepository: false,
      repositories: [],
      scrapers: [],
      isLoading: false,
      error: null,

      /** The profile's plugin rows {url, …}: the list follows them. */
      async setPlugins(rows) {
        const urls = (Array.isArray(rows) ? rows : []).map((row) => row?.url).filter((url) => typeof url === 'string' && url);
        set({
          repositories: get().repositories.filter((repo) => urls.includes(repo.manifestUrl)),
          scrapers: get().scrapers.filter((scraper) => urls.includes(scraper.repositoryUrl)),
        });
        const fresh = urls.filter((url, index) => urls.indexOf(url) === index && !get().repositories.some((r) => r.manifestUrl === url));
        set({
          repositories: [...get().repositories, ...fresh.map((url) => ({
            manifestUrl: url, name: placeholderName(url), description: null, version: null, scraperCount: 0,
            lastUpdated: now(), isRefreshing: true, errorMessage: null,
          }))],
        });
        for (const url of fresh) {
          try {
            const { repo, scrapers } = await load(url, {});
            replaceRepo(url, repo);
            replaceScrapers(url, scrapers);
          } catch (error) {
            const placeholder = get().repositories.find((r) => r.manifestUrl === url);
            if (placeholder) replaceRepo(url, { ...placeholder, isRefreshing: false, errorMessage: shown(error, 'Failed to load repository') });
          }
        }
        const rank = (repo) => urls.indexOf(repo.manifestUrl);
        set({ repositories: [...get().repositories].sort((a, b) => rank(a) - rank(b)) });
      },

      async addRepository(address) {
        const url = String(address ?? '').trim();
        try {
          if (!/^https?:\/\//i.test(url)) throw new Error('URL must start with http:// or https://');
          if (get().repositories.some((repo) => sameAddress(repo.manifestUrl, url))) throw new Error('Repository is already installed');
          set({ isLoading: true, error: null });
          const { repo, scrapers } = await load(url, {});
          set({ repositories: [...get().repositories, repo], isLoading: false });
          replaceScrapers(url, scrapers);
        } catch (error) {
          set({ isLoading: false, error: shown(error, 'Failed to add repository') });
          throw error;
        }
        await push();
      },

      async removeRepository(url) {
        set({
          repositories: get().repositories.filter((repo) => repo.manifestUrl !== url),
          scrapers: get().scrapers.filter((scraper) => scraper.repositoryUrl !== url),
        });
        await push();
      },

      async refreshRepository(url) {
        const current = get().repositories.find((repo) => repo.manifestUrl === url);
        if (!current) return;
        replaceRepo(url, { ...current, isRefreshing: true, errorMessage: null });
        try {
          const { repo, scrapers } = await load(url, knownOf(url));
          replaceRepo(url, repo);
          replaceScrapers(url, scrapers);
        } catch (error) {
          const now = get().repositories.find((r) => r.manifestUrl === url) ?? current;
          replaceRepo(url, { ...now, isRefreshing: false, errorMessage: shown(error, 'Refresh failed') });
          throw error;
        }
      },

      toggleScraper(id, enabled) {
        set({
          scrapers: get().scrapers.map((scraper) => {
            if (scraper.id !== id) return scraper;
            return { ...scraper, enabled: scraper.manifestEnabled === false ? false : Boolean(enabled) };
          }),
        });
      },

      setPluginsEnabled: (value) => set({ pluginsEnabled: Boolean(value) }),
      setGroupStreamsByRepository: (value) => set({ groupStreamsByRepository: Boolean(value) }),
    };
  });
}

/** Keeps the store in app_kv through `bindStoreToAppKv`; answers the binding. */
export function bindPluginStore(store, bindStoreToAppKv) {
  return bindStoreToAppKv(
    PLUGINS_KEY,
    (text) => JSON.parse(text),
    (value) => store.setState(value),
    (state) => JSON.stringify({
      pluginsEnabled: state.pluginsEnabled,
      groupStreamsByRepository: state.groupStreamsByRepository,
      repositories: state.repositories,
      scrapers: state.scrapers,
    }),
    store.getState,
    store.subscribe,
    readPluginState,
  );
}
