// Where the catalogues read the installed addons and ask them: the addons
// feature's client and store, handed in by whoever places the catalogues
// (the app root), since the addons feature itself builds on this one.
import { createContext, useContext } from 'react';

const NO_ADDONS = Object.freeze({ addons: Object.freeze([]) });

/** {fetchCatalog, fetchMeta, useAddonStore}: the addon client's calls and the installed addons' store hook. */
export const NO_ADDON_SOURCES = Object.freeze({
  fetchCatalog: async () => ({ metas: [] }),
  fetchMeta: async () => null,
  useAddonStore: (select) => select(NO_ADDONS),
});

export const AddonSourcesContext = createContext(NO_ADDON_SOURCES);

export const useAddonSources = () => useContext(AddonSourcesContext);
