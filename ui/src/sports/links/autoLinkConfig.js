// How automatic linking treats each league: how strict the names must match,
// where to look, and whether confident matches are linked at once.
import { createLeagueConfigStore } from './leagueConfigStore.js';

export const AUTOLINK_CONFIGS_PREF = 'sports_autolink_configs_v1';
const LEGACY_STORAGE_KEY = 'kemra_sports_autolink_configs_v1';
const MATCH_MODES = ['full', 'both', 'nickname'];

export const DEFAULT_AUTOLINK_CONFIG = Object.freeze({
  matchMode: 'both',
  sourceIds: Object.freeze([]),
  categoryIds: Object.freeze([]),
  minConfidence: 0.7,
  maxCandidatesPerTeam: 1,
  autoApply: false,
});

const FIELD_OK = {
  matchMode: (value) => MATCH_MODES.includes(value),
  sourceIds: Array.isArray,
  categoryIds: Array.isArray,
  minConfidence: (value) => typeof value === 'number' && Number.isFinite(value),
  maxCandidatesPerTeam: Number.isInteger,
  autoApply: (value) => typeof value === 'boolean',
};

/** A stored configuration merged field by field over the defaults; a field of the wrong type takes the default. */
export function completeAutoLinkConfig(stored) {
  const config = {};
  for (const [field, ok] of Object.entries(FIELD_OK)) {
    const value = stored?.[field];
    config[field] = ok(value) ? value : DEFAULT_AUTOLINK_CONFIG[field];
  }
  return { ...config, sourceIds: [...config.sourceIds], categoryIds: [...config.categoryIds] };
}

const isCustomAutoLinkConfig = (config) => config.sourceIds.length > 0 || config.categoryIds.length > 0
  || ['matchMode', 'minConfidence', 'maxCandidatesPerTeam', 'autoApply']
    .some((field) => config[field] !== DEFAULT_AUTOLINK_CONFIG[field]);

/** The store over `db` (the library database) and `storage` (the old local copy). */
export const createLeagueAutoLinkConfigStore = (options = {}) => createLeagueConfigStore({
  prefsKey: AUTOLINK_CONFIGS_PREF,
  legacyKey: LEGACY_STORAGE_KEY,
  complete: completeAutoLinkConfig,
  isCustom: isCustomAutoLinkConfig,
  ...options,
});

export const useLeagueAutoLinkConfigStore = createLeagueAutoLinkConfigStore();
