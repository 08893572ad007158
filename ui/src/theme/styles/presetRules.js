// The preset themes: records for the theme screen and, from the same rows, the
// variable set each preset defines on the document element. The rules of
// themes.css are written from here (npm run themes); a test keeps them equal.
import rows from './presets.json' with { type: 'json' };

export const THEME_VARIABLES = [
  '--bg-primary', '--bg-secondary', '--bg-tertiary', '--bg-overlay', '--surface-color', '--surface-hover',
  '--surface-active', '--surface-border', '--surface-glow', '--text-primary', '--text-secondary', '--text-muted',
  '--text-accent', '--accent-primary', '--accent-secondary', '--accent-glow', '--glass-blur', '--glass-saturation',
  '--glass-border', '--glass-shadow', '--bg-gradient-1', '--bg-gradient-2', '--bg-gradient-3',
];

const rgb = (hex) => [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
const alpha = (hex, a) => `rgba(${rgb(hex).join(', ')}, ${a})`;
const white = (a) => `rgba(255, 255, 255, ${a})`;
const black = (a) => `rgba(0, 0, 0, ${a})`;
const toHex = (channels) => `#${channels.map((c) => Math.round(c).toString(16).padStart(2, '0')).join('')}`;
const mix = (hex, other, share) => toHex(rgb(hex).map((c, i) => c + (rgb(other)[i] - c) * share));
const luminance = (hex) => {
  const [r, g, b] = rgb(hex).map((v) => v / 255).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
const gradient = (stops) => `linear-gradient(135deg, ${stops
  .map((stop, i) => `${stop} ${Math.round((i * 100) / (stops.length - 1))}%`).join(', ')})`;

const DARK_STATUS = { '--status-live': '#ff3b30', '--status-recording': '#ff453a', '--status-new': '#32d74b' };
const LIGHT_STATUS = {
  '--status-success': '#d1fae5', '--status-success-text': '#065f46', '--status-warning': '#fef3c7',
  '--status-warning-text': '#92400e', '--status-danger': '#fee2e2', '--status-danger-text': '#991b1b',
  '--status-info': '#dbeafe', '--status-info-text': '#1e40af',
};

// Variables shared by every theme with light text on dark surfaces.
function darkCommon(accent) {
  return {
    '--text-primary': '#ffffff',
    '--text-secondary': white(0.7),
    '--text-muted': white(0.45),
    '--text-accent': accent,
    '--accent-primary': accent,
    '--accent-secondary': mix(accent, '#ffffff', 0.3),
    '--accent-glow': alpha(accent, 0.4),
    '--surface-glow': alpha(accent, 0.15),
    '--text-on-accent': luminance(accent) > 0.4 ? '#06070a' : '#ffffff',
    ...DARK_STATUS,
  };
}

function blackSurfaces(accent, base) {
  return {
    '--bg-primary': base[0],
    '--bg-secondary': base[1],
    '--bg-tertiary': base[2],
    '--bg-overlay': black(0.85),
    '--surface-color': white(0.04),
    '--surface-hover': white(0.08),
    '--surface-active': alpha(accent, 0.18),
    '--surface-border': white(0.08),
    '--glass-blur': '16px',
    '--glass-saturation': '120%',
    '--glass-border': `1px solid ${white(0.08)}`,
    '--glass-shadow': `0 8px 32px ${black(0.6)}`,
    '--bg-gradient-1': base[0],
    '--bg-gradient-2': base[1],
    '--bg-gradient-3': mix(accent, base[0], 0.88),
    ...darkCommon(accent),
  };
}

function glassSurfaces(accent, stops) {
  const deepest = stops[0];
  return {
    '--bg-primary': stops.length > 3 ? gradient(stops) : gradient([stops[0], stops[1], stops[2]]),
    '--bg-secondary': alpha(mix(deepest, '#000000', 0.2), 0.82),
    '--bg-tertiary': alpha(mix(stops[1], '#000000', 0.1), 0.7),
    '--bg-overlay': alpha(mix(deepest, '#000000', 0.5), 0.85),
    '--surface-color': white(0.06),
    '--surface-hover': white(0.1),
    '--surface-active': alpha(accent, 0.22),
    '--surface-border': white(0.12),
    '--glass-blur': '24px',
    '--glass-saturation': '180%',
    '--glass-border': `1px solid ${white(0.14)}`,
    '--glass-shadow': `0 8px 32px ${black(0.45)}`,
    '--bg-gradient-1': stops[0],
    '--bg-gradient-2': stops[Math.floor(stops.length / 2)],
    '--bg-gradient-3': stops[stops.length - 1],
    ...darkCommon(accent),
  };
}

const LIGHT = {
  '--bg-primary': '#f5f5f7',
  '--bg-secondary': '#ffffff',
  '--bg-tertiary': '#ebebef',
  '--bg-overlay': white(0.85),
  '--surface-color': black(0.04),
  '--surface-hover': black(0.07),
  '--surface-active': alpha('#0071e3', 0.14),
  '--surface-border': black(0.1),
  '--surface-glow': alpha('#0071e3', 0.15),
  '--text-primary': '#1d1d1f',
  '--text-secondary': black(0.65),
  '--text-muted': black(0.45),
  '--text-accent': '#0066cc',
  '--accent-primary': '#0071e3',
  '--accent-secondary': '#5e5ce6',
  '--accent-glow': alpha('#0071e3', 0.3),
  '--glass-blur': '20px',
  '--glass-saturation': '180%',
  '--glass-border': `1px solid ${black(0.08)}`,
  '--glass-shadow': `0 8px 32px ${black(0.12)}`,
  '--bg-gradient-1': '#f5f5f7',
  '--bg-gradient-2': '#e8ecf4',
  '--bg-gradient-3': '#f0e9f5',
  '--text-on-accent': '#ffffff',
  ...LIGHT_STATUS,
};

function build() {
  const presets = [];
  const [dark, light] = rows.base;
  presets.push({ id: dark[0], preview: '#1c1c1e', variables: blackSurfaces(dark[1], ['#121212', '#1c1c1e', '#2a2a2d']) });
  presets.push({ id: light[0], preview: '#f5f5f7', variables: LIGHT });
  for (const [name, accent] of rows.dark) {
    presets.push({ id: `dark-${name}`, preview: accent, variables: blackSurfaces(accent, ['#000000', '#0a0a0a', '#141414']) });
  }
  for (const [name, ...colours] of rows.glass) {
    const accent = colours[3];
    presets.push({ id: `glass-${name}`, preview: colours[0], variables: glassSurfaces(accent, colours.slice(0, 3)) });
  }
  for (const [name, accent, stops] of rows.solid) {
    const css = gradient(stops);
    presets.push({ id: `solid-${name}`, preview: css, gradient: css, variables: glassSurfaces(accent, stops) });
  }
  return presets;
}

/**
 * The 83 presets: `id`, `preview`, `gradient` (solid family) and their variables. Their names and descriptions
 * are texts of the settings dictionary, under "theme.presets.<id>".
 */
export const PRESETS = build();
const DEFAULT_PRESET = 'dark-cyan';
export const PRESET_IDS = PRESETS.map((preset) => preset.id);
const VARIABLES_BY_ID = new Map(PRESETS.map((preset) => [preset.id, preset.variables]));

/** The variables a theme id gets from the sheet: its preset's, else the default look's. */
export const presetVariables = (id) => VARIABLES_BY_ID.get(id) ?? VARIABLES_BY_ID.get(DEFAULT_PRESET);

/** The text of themes.css: one rule per preset on its `data-theme` value. */
export function themeSheetText() {
  const head = '/* Written by `npm run themes` from presets.json and presetRules.js: edit those, not this file. */\n';
  const rule = (selector, variables) => `${selector} {\n${Object.entries(variables)
    .map(([name, value]) => `  ${name}: ${value};`).join('\n')}\n}\n`;
  // The default theme's look also holds for ids no rule styles (older ids, a
  // custom theme before its variables are set); the rules below override it.
  const fallback = PRESETS.find((preset) => preset.id === DEFAULT_PRESET).variables;
  return [head + rule(':root', fallback), ...PRESETS.map(({ id, variables }) => rule(`[data-theme="${id}"]`, variables))]
    .join('\n');
}
