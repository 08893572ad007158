import { luminanceContrast, relativeLuminance as luminance } from './colour.js';
import { presetVariables } from './styles/presetRules.js';

const SIX_OR_THREE = /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i;

/**
 * The scroll bar's hover colour: the accent where it stands out from the
 * background the text implies (contrast at least 3), else white or black.
 * Null when either colour is not a 3- or 6-digit hex colour.
 */
export function scrollbarHoverColour(accent = '#00d4ff', text = '#ffffff') {
  if (!SIX_OR_THREE.test(accent) || !SIX_OR_THREE.test(text)) return null;
  const lightText = luminance(text) >= 0.5;
  const background = lightText ? 0.02 : 0.98;
  const accentLuminance = luminance(accent);
  const contrast = luminanceContrast(accentLuminance, background);
  if (contrast >= 3) return accent;
  return lightText ? '#ffffff' : '#000000';
}

/**
 * Recomputes `--scrollbar-hover-color` from the accent and text colours the
 * element has under `theme`: its inline values, else the theme's own. Reading
 * them back from the computed style instead would make every theme switch
 * resolve the whole document's style twice.
 */
export function applyScrollbarHover(root, theme) {
  const variables = presetVariables(theme);
  const read = (name, fallback) => root.style.getPropertyValue(name).trim() || variables[name] || fallback;
  const colour = scrollbarHoverColour(read('--accent-primary', '#00d4ff'), read('--text-primary', '#ffffff'));
  if (colour) root.style.setProperty('--scrollbar-hover-color', colour);
}
