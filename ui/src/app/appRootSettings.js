import { create } from 'zustand';
import { normalizeBadgeSources } from '../addons/index.js';

// Settings the app root keeps its own copies of; each change is written at once.
export const APP_ROOT_SETTING_DEFAULTS = Object.freeze({
  stremioStreamPickerMode: 'modal',
  showStremioStreamBadges: true,
  showNuvioStreamBadges: true,
  badgeSources: normalizeBadgeSources([]),
  nuvioBadgeSources: normalizeBadgeSources([]),
  showHoverDetails: true,
  showNuvioHoverDetails: true,
  showFileSizeBadges: true,
  nuvioShowFileSizeBadges: true,
  streamBadgePlacement: 'bottom',
  nuvioStreamBadgePlacement: 'bottom',
  nuvioAutoPlayMode: 'manual',
  nuvioAutoPlayTimeout: 0,
  nuvioAutoPlaySourceScope: 'all',
  nuvioAutoPlayAllowedAddons: [],
  nuvioAutoPlayAllowedPlugins: [],
  nuvioAutoPlayRegex: '',
  nuvioCacheFetchResults: false,
  stremioCacheFetchResults: false,
  nuvioCacheFetchTimeout: 5,
  stremioCacheFetchTimeout: 5,
  popoutMode: 'off',
  vodPlayerMode: 'embedded',
});

// Stored badge source lists are made whole on load: the built-in default in them, with its current rules.
const BADGE_SOURCE_KEYS = ['badgeSources', 'nuvioBadgeSources'];

const POPOUT_MODES = ['off', 'popout', 'external'];
const VOD_MODES = ['embedded', 'popout', 'external'];

// A stored value is taken only when it has the default's kind.
function accepted(key, value) {
  const fallback = APP_ROOT_SETTING_DEFAULTS[key];
  if (key === 'popoutMode') return POPOUT_MODES.includes(value);
  if (key === 'vodPlayerMode') return VOD_MODES.includes(value);
  if (Array.isArray(fallback)) return Array.isArray(value);
  return typeof value === typeof fallback;
}

function applyHoverAttribute(on) {
  if (typeof document === 'undefined') return;
  if (on) document.documentElement.removeAttribute('data-hover-details-disabled');
  else document.documentElement.setAttribute('data-hover-details-disabled', 'true');
}

const persist = (partial) => Promise.resolve()
  .then(() => window.storage?.updateSettings(partial))
  .catch(() => {});

export const useAppRootSettings = create((set, get) => ({
  ...structuredClone(APP_ROOT_SETTING_DEFAULTS),
  loaded: false,

  /** Takes the stored values once the settings object is loaded. */
  restore(stored) {
    const next = {};
    for (const key of Object.keys(APP_ROOT_SETTING_DEFAULTS)) {
      if (stored && accepted(key, stored[key])) next[key] = structuredClone(stored[key]);
    }
    for (const key of BADGE_SOURCE_KEYS) next[key] = normalizeBadgeSources(next[key]);
    set({ ...next, loaded: true });
    applyHoverAttribute(get().showHoverDetails);
  },

  setAppRootSetting(key, value) {
    if (!(key in APP_ROOT_SETTING_DEFAULTS) || !accepted(key, value)) return;
    set({ [key]: value });
    if (key === 'showHoverDetails') applyHoverAttribute(value);
    // A mode changed before the settings were read must not overwrite the stored one.
    if (key === 'popoutMode' && !get().loaded) return;
    persist({ [key]: value });
  },
}));

/** The next pop-out mode of the player's pop-out button. */
export const nextPopoutMode = (mode) => POPOUT_MODES[(POPOUT_MODES.indexOf(mode) + 1) % POPOUT_MODES.length];
