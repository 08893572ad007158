// The custom theme: its configuration turned into the inline variables of the
// document element. Pure: the applier writes what this answers.
import { DEFAULT_CUSTOM_THEME } from './defaultCustomTheme.js';
import { hexToRgba, isHexColour } from './colour.js';

const GRADIENT_VARIABLES = ['--bg-gradient-1', '--bg-gradient-2', '--bg-gradient-3', '--bg-gradient-4', '--bg-gradient-5'];
const BLOB_VARIABLES = ['--custom-blob-1', '--custom-blob-2', '--custom-blob-3', '--custom-blob-4'];

/** Every inline variable a custom theme may set, removed again when a preset is chosen. */
export const CUSTOM_VARIABLES = [
  '--bg-primary', '--bg-secondary', '--bg-tertiary', '--surface-color', '--surface-hover', '--surface-active',
  '--surface-border', '--surface-glow', '--text-primary', '--text-secondary', '--text-muted', '--text-accent',
  '--accent-primary', '--accent-secondary', '--accent-glow', '--glass-blur', '--glass-saturation', '--glass-border',
  '--glass-shadow', ...GRADIENT_VARIABLES, ...BLOB_VARIABLES, '--glass-blob-opacity', '--glass-blob-visibility',
  '--glass-blob-will-change', '--bg-overlay', '--glass-overlay-bg', '--glass-surface-bg', '--glass-settings-bg',
  '--glass-surface-filter', '--glass-modal-filter', '--glass-overlay-filter', '--glass-settings-filter',
  '--strip-filter', '--vs-scrollbar-thumb-bg', '--guide-scroll-strip-thumb-bg', '--custom-oled-black',
];

/** The variables a template read clears first, so that the template's own rule shows. */
export const TEMPLATE_VARIABLES = [...CUSTOM_VARIABLES.slice(0, 28), '--font-family'];

const FILTER_VARIABLES = ['--glass-surface-filter', '--glass-modal-filter', '--glass-overlay-filter', '--glass-settings-filter', '--strip-filter'];
const THUMB_VARIABLES = ['--vs-scrollbar-thumb-bg', '--guide-scroll-strip-thumb-bg'];
const OLED_ONLY = ['--glass-surface-bg', '--glass-settings-bg', ...FILTER_VARIABLES, ...THUMB_VARIABLES, '--custom-oled-black'];

const COLOUR_FIELDS = [
  'backgroundColor', 'gradientStart', 'gradientMiddle', 'gradientEnd', 'gradientColor4', 'gradientColor5',
  'accentColor', 'textColor', 'textSecondaryColor', 'surfaceColor', 'surfaceBorderColor',
  'customBlob1', 'customBlob2', 'customBlob3', 'customBlob4',
];
const NUMBER_FIELDS = [
  'surfaceOpacity', 'surfaceBorderOpacity', 'glassBlur', 'glassSaturation', 'glassOverlayOpacity',
  'customBlob1Opacity', 'customBlob2Opacity', 'customBlob3Opacity', 'customBlob4Opacity',
];

/**
 * A configuration with every field usable: colours that are not '#' with 3, 4,
 * 6 or 8 hex digits and numbers that are not finite take the reset value.
 * The two middle gradient stops default to the start and end stops.
 */
export function normaliseCustomConfig(config) {
  const given = config && typeof config === 'object' ? config : {};
  const out = { ...DEFAULT_CUSTOM_THEME, ...given };
  for (const field of COLOUR_FIELDS) {
    if (!isHexColour(given[field])) out[field] = DEFAULT_CUSTOM_THEME[field];
  }
  if (!isHexColour(given.gradientColor4)) out.gradientColor4 = out.gradientStart;
  if (!isHexColour(given.gradientColor5)) out.gradientColor5 = out.gradientEnd;
  for (const field of NUMBER_FIELDS) {
    const value = given[field];
    if (typeof value !== 'number' || !Number.isFinite(value)) out[field] = DEFAULT_CUSTOM_THEME[field];
  }
  out.backgroundType = given.backgroundType === 'gradient' ? 'gradient' : 'solid';
  out.oledBlack = given.oledBlack === true;
  out.showGlassBlobs = given.showGlassBlobs !== false;
  return out;
}

// A colour field at an opacity; a non-hex value (the reset secondary text) is kept as it is.
const at = (colour, opacity) => (isHexColour(colour) ? hexToRgba(colour, opacity) : colour);
const capped = (value) => Math.min(value, 1);

/** The inline variables of a custom configuration: `set` (name to value) and `remove` (names). */
export function customThemeVariables(config) {
  const c = normaliseCustomConfig(config);
  const set = {};
  if (c.backgroundType === 'gradient') {
    set['--bg-primary'] = `linear-gradient(135deg, ${c.gradientStart} 0%, ${c.gradientColor4} 25%, ${c.gradientMiddle} 50%, ${c.gradientColor5} 75%, ${c.gradientEnd} 100%)`;
    [c.gradientStart, c.gradientMiddle, c.gradientEnd, c.gradientColor4, c.gradientColor5]
      .forEach((colour, i) => { set[GRADIENT_VARIABLES[i]] = colour; });
  } else {
    set['--bg-primary'] = c.backgroundColor;
    for (const name of GRADIENT_VARIABLES) set[name] = c.backgroundColor;
  }

  const o = c.surfaceOpacity;
  set['--surface-color'] = at(c.surfaceColor, o);
  set['--surface-hover'] = at(c.surfaceColor, capped(o + 0.08));
  set['--surface-active'] = at(c.surfaceColor, capped(o + 0.15));
  set['--bg-secondary'] = at(c.surfaceColor, capped(o + 0.1));
  set['--bg-tertiary'] = at(c.surfaceColor, capped(o + 0.05));

  const text = c.textColor.toLowerCase();
  const lightText = text !== '#000000' && text !== '#1a1a1a';
  set['--bg-overlay'] = lightText ? 'rgba(0, 0, 0, 0.85)' : 'rgba(255, 255, 255, 0.85)';

  const border = at(c.surfaceBorderColor, c.surfaceBorderOpacity);
  set['--surface-border'] = border;
  set['--glass-border'] = `1px solid ${border}`;

  set['--accent-primary'] = c.accentColor;
  set['--text-accent'] = c.accentColor;
  set['--accent-secondary'] = c.accentColor;
  set['--accent-glow'] = at(c.accentColor, 0.4);
  set['--surface-glow'] = at(c.accentColor, 0.15);
  set['--text-primary'] = c.textColor;
  set['--text-secondary'] = c.textSecondaryColor;
  set['--text-muted'] = lightText ? 'rgba(255,255,255,0.5)' : 'rgba(0,0,0,0.5)';

  set['--glass-blur'] = `${c.glassBlur}px`;
  set['--glass-saturation'] = `${c.glassSaturation}%`;
  set['--glass-shadow'] = lightText ? '0 8px 32px rgba(0, 0, 0, 0.5)' : '0 8px 32px rgba(0, 0, 0, 0.15)';
  set['--status-live'] = '#e74c3c';
  set['--status-recording'] = '#e74c3c';
  set['--status-new'] = '#2ecc71';
  set['--glass-overlay-bg'] = hexToRgba('#08080c', c.glassOverlayOpacity);

  BLOB_VARIABLES.forEach((name, i) => { set[name] = at(c[`customBlob${i + 1}`], c[`customBlob${i + 1}Opacity`]); });
  set['--glass-blob-opacity'] = c.showGlassBlobs ? '0.18' : '0';
  set['--glass-blob-visibility'] = c.showGlassBlobs ? 'visible' : 'hidden';
  set['--glass-blob-will-change'] = c.showGlassBlobs ? 'transform' : 'auto';

  if (!c.oledBlack) return { set, remove: [...OLED_ONLY] };
  for (const name of ['--bg-primary', '--bg-secondary', '--bg-overlay', '--bg-gradient-1', '--bg-gradient-2',
    '--bg-gradient-3', '--surface-color', '--glass-surface-bg']) set[name] = '#000000';
  Object.assign(set, {
    '--bg-tertiary': '#050505',
    '--glass-settings-bg': '#080808',
    '--surface-hover': '#0d0d0d',
    '--surface-active': '#141414',
    '--surface-border': 'rgba(255, 255, 255, 0.08)',
    '--surface-glow': 'none',
    '--glass-overlay-bg': 'rgba(0, 0, 0, 0.75)',
    '--glass-blur': '0px',
    '--glass-saturation': '100%',
    '--custom-oled-black': '1',
  });
  for (const name of FILTER_VARIABLES) set[name] = 'none';
  for (const name of THUMB_VARIABLES) set[name] = 'rgba(255, 255, 255, 0.12)';
  return { set, remove: [] };
}
