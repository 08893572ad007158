// Whether the title bar and the settings panel are drawn opaque under a theme.
// Opaque, they hide all a backdrop filter behind them would blur, and the
// sheets drop those filters: a software compositor would otherwise blur the
// window-sized area behind the panel again on every frame.
import { parseColour } from './colour.js';
import { presetVariables } from './styles/presetRules.js';

const SURFACES = ['--glass-surface-bg', '--glass-settings-bg'];

/** The element's inline values, else the theme's own; as the applier leaves them. */
export function surfacesOpaque(root, theme) {
  const variables = presetVariables(theme);
  const read = (name) => root.style.getPropertyValue(name).trim() || variables[name] || '';
  return SURFACES.every((name) => parseColour(read(name) || read('--bg-secondary'))?.alpha === 1);
}

/** Sets `data-opaque-surfaces` on the element while both surfaces are opaque. */
export function applyOpaqueSurfaces(root, theme) {
  if (surfacesOpaque(root, theme)) root.setAttribute('data-opaque-surfaces', 'true');
  else root.removeAttribute('data-opaque-surfaces');
}
