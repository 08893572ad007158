// Which sources and categories the stream search of a league looks through;
// empty lists mean every enabled one.
import { createLeagueConfigStore } from '../links/leagueConfigStore.js';

export const SEARCH_CONFIGS_PREF = 'sports_search_configs_v1';
const LEGACY_STORAGE_KEY = 'kemra_sports_search_configs_v1';

const listOr = (value) => (Array.isArray(value) ? [...value] : []);

export const completeSearchConfig = (stored) => ({
  sourceIds: listOr(stored?.sourceIds),
  categoryIds: listOr(stored?.categoryIds),
});

/** The store over `db` (the library database) and `storage` (the old local copy). */
export const createSportsSearchConfigStore = (options = {}) => createLeagueConfigStore({
  prefsKey: SEARCH_CONFIGS_PREF,
  legacyKey: LEGACY_STORAGE_KEY,
  complete: completeSearchConfig,
  isCustom: (config) => config.sourceIds.length > 0 || config.categoryIds.length > 0,
  ...options,
});

export const useSportsSearchConfigStore = createSportsSearchConfigStore();
