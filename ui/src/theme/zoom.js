/** The page zoom of the theme's `--app-zoom` variable; 1 when unset. */
export function appZoom(element = typeof document === 'undefined' ? null : document.documentElement) {
  if (!element || typeof getComputedStyle !== 'function') return 1;
  const value = Number.parseFloat(getComputedStyle(element).getPropertyValue('--app-zoom'));
  return Number.isFinite(value) && value > 0 ? value : 1;
}
