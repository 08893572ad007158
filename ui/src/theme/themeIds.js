// Theme ids a stored `theme` may name: the presets, the custom theme, and four
// ids of older versions that are still accepted.
import { PRESET_IDS } from './styles/presetRules.js';

export const PRESET_THEME_IDS = PRESET_IDS;
export const CUSTOM_THEME_ID = 'custom';
export const LEGACY_THEME_IDS = ['midnight', 'forest', 'ocean', 'sunset'];
export const DEFAULT_THEME = 'dark-cyan';

const KNOWN = new Set([...PRESET_THEME_IDS, CUSTOM_THEME_ID, ...LEGACY_THEME_IDS]);

export function isKnownTheme(id) {
  return typeof id === 'string' && KNOWN.has(id);
}
