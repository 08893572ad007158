// Theme ids a stored `theme` may name: the presets, the custom theme, and four
// ids of older versions that are still accepted.
const BASE = ['dark', 'light'];
const DARK = [
  'crimson', 'cyan', 'purple', 'emerald', 'orange', 'pink', 'blue', 'gold', 'lime', 'indigo', 'slate', 'warmgrey', 'steel',
].map((name) => `dark-${name}`);
const GLASS = [
  'ocean', 'neon', 'galaxy', 'autumn', 'berry', 'forest', 'sunset', 'rose', 'midnight', 'amber', 'mint', 'coral',
  'lavender', 'slate', 'cherry', 'gold', 'miami', 'electric', 'hotpink', 'lime', 'orange', 'red', 'yellow', 'violet',
  'coral-neon', 'turquoise', 'magenta', 'chartreuse', 'indigo',
].map((name) => `glass-${name}`);
const SOLID = [
  'midnight', 'ocean', 'forest', 'sunset', 'berry', 'rose', 'amber', 'mint', 'coral', 'lavender', 'slate', 'cherry',
  'gold', 'emerald', 'sapphire', 'ruby', 'amethyst', 'cosmic', 'tropical', 'aurora', 'tropicana', 'nebula',
  'monochrome', 'neon', 'horizon', 'dragonfruit', 'arctic', 'volcano', 'zengarden', 'galaxy', 'miami', 'cyberpunk',
  'deepocean', 'blossom', 'northern', 'rainbow', 'copper', 'midnightrose', 'enchanted',
].map((name) => `solid-${name}`);

export const PRESET_THEME_IDS = [...BASE, ...DARK, ...GLASS, ...SOLID];
export const CUSTOM_THEME_ID = 'custom';
export const LEGACY_THEME_IDS = ['midnight', 'forest', 'ocean', 'sunset'];
export const DEFAULT_THEME = 'dark-cyan';

const KNOWN = new Set([...PRESET_THEME_IDS, CUSTOM_THEME_ID, ...LEGACY_THEME_IDS]);

export function isKnownTheme(id) {
  return typeof id === 'string' && KNOWN.has(id);
}
