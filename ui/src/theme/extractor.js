// Reads the computed theme state of the document back into a custom theme
// configuration: "Customize" on the current theme and the templates use it.
import { DEFAULT_CUSTOM_THEME } from './defaultCustomTheme.js';
import { colourStops, parseColour } from './colour.js';
import { FONT_FACE_ELEMENT_ID } from './fonts.js';
import { TEMPLATE_VARIABLES } from './customTheme.js';

const KEYWORD_BLOBS = [
  [['crimson', 'pink', 'rose', 'berry', 'cherry', 'ruby', 'red', 'dragonfruit', 'magenta', 'volcano'],
    ['rgba(255, 0, 80, 0.55)', 'rgba(186, 8, 80, 0.45)', 'rgba(239, 68, 68, 0.35)', 'rgba(147, 51, 234, 0.3)']],
  [['forest', 'mint', 'amber', 'coral', 'gold', 'lime', 'orange', 'yellow', 'chartreuse'],
    ['rgba(0, 255, 127, 0.55)', 'rgba(255, 165, 0, 0.45)', 'rgba(34, 139, 34, 0.35)', 'rgba(255, 215, 0, 0.3)']],
  [['galaxy', 'sunset', 'midnight', 'lavender', 'violet', 'amethyst', 'cosmic', 'nebula', 'tropicana', 'midnightrose'],
    ['rgba(138, 43, 226, 0.55)', 'rgba(255, 20, 147, 0.45)', 'rgba(255, 99, 71, 0.35)', 'rgba(75, 0, 130, 0.3)']],
];
const OTHER_BLOBS = ['rgba(0, 191, 255, 0.55)', 'rgba(0, 100, 255, 0.45)', 'rgba(147, 51, 234, 0.35)', 'rgba(0, 255, 204, 0.3)'];

const WHITE = { hex: '#ffffff', alpha: 1 };
const readColour = (text) => parseColour(text) ?? WHITE;
const integer = (text, fallback) => {
  const value = parseInt(String(text ?? ''), 10);
  return Number.isFinite(value) ? value : fallback;
};
const round2 = (n) => Math.round(n * 100) / 100;
// A colour with no opacity field of its own keeps its alpha as 8-digit hex.
const withAlpha = ({ hex, alpha }) => (alpha >= 1 ? hex : `${hex}${Math.round(alpha * 255).toString(16).padStart(2, '0')}`);

/** The five gradient fields of a list of colour stops, or null when there are fewer than two. */
export function gradientFields(stops) {
  const hex = stops.map((stop) => readColour(stop).hex);
  if (hex.length >= 5) {
    return { gradientStart: hex[0], gradientColor4: hex[1], gradientMiddle: hex[2], gradientColor5: hex[3], gradientEnd: hex[hex.length - 1] };
  }
  if (hex.length >= 3) {
    return { gradientStart: hex[0], gradientColor4: hex[0], gradientMiddle: hex[1], gradientColor5: hex[hex.length - 1], gradientEnd: hex[hex.length - 1] };
  }
  if (hex.length === 2) {
    return { gradientStart: hex[0], gradientColor4: hex[0], gradientMiddle: hex[0], gradientColor5: hex[1], gradientEnd: hex[1] };
  }
  return null;
}

function background(doc, view, vars, theme) {
  const backdrop = doc.querySelector('.livetv-liquid-glass-bg');
  let text = vars('--bg-primary');
  if (backdrop) {
    const style = view.getComputedStyle(backdrop);
    const image = style.backgroundImage;
    text = image && image !== 'none' ? image : (style.backgroundColor || style.background || text);
  }
  if (/gradient\(/i.test(text)) {
    const fields = gradientFields(colourStops(text));
    if (fields) return { backgroundType: 'gradient', ...fields };
  }
  if (/^(glass|solid)-/.test(theme)) {
    const stops = [1, 2, 3, 4, 5].map((n) => vars(`--bg-gradient-${n}`)).filter((stop) => parseColour(stop));
    const fields = gradientFields(stops);
    if (fields) return { backgroundType: 'gradient', ...fields };
  }
  return { backgroundType: 'solid', backgroundColor: readColour(text).hex };
}

function blobs(doc, view, vars, theme) {
  const inline = [1, 2, 3, 4].map((n) => vars(`--custom-blob-${n}`));
  let colours = inline.every((value) => parseColour(value)) ? inline : null;
  if (!colours) {
    const drawn = [1, 2, 3, 4].map((n) => doc.querySelector(`.livetv-liquid-glass-bg .blob-${n}`))
      .map((element) => (element ? view.getComputedStyle(element).getPropertyValue('--blob-colour').trim() : ''))
      .map((value) => parseColour(value));
    if (drawn.every((colour) => colour && colour.alpha > 0)) colours = drawn.map(({ hex, alpha }) => `rgba(${parseInt(hex.slice(1, 3), 16)}, ${parseInt(hex.slice(3, 5), 16)}, ${parseInt(hex.slice(5, 7), 16)}, ${alpha})`);
  }
  if (!colours) colours = (KEYWORD_BLOBS.find(([words]) => words.some((word) => theme.includes(word)))?.[1]) ?? OTHER_BLOBS;
  const fields = {};
  colours.forEach((value, i) => {
    const { hex, alpha } = readColour(value);
    fields[`customBlob${i + 1}`] = hex;
    fields[`customBlob${i + 1}Opacity`] = round2(alpha);
  });
  return fields;
}

/** A custom theme configuration read from the document's computed theme state. */
export function extractCurrentTheme({ doc = document, view = window } = {}) {
  const root = doc.documentElement;
  const computed = view.getComputedStyle(root);
  const vars = (name) => (root.style.getPropertyValue(name) || computed.getPropertyValue(name) || '').trim();
  const theme = root.getAttribute('data-theme') ?? '';

  const surface = readColour(vars('--surface-color'));
  const border = readColour(vars('--surface-border'));
  const overlay = parseColour(vars('--glass-overlay-bg'));
  const firstBlob = doc.querySelector('.livetv-liquid-glass-bg .blob-1');
  const blobShown = Boolean(firstBlob) && view.getComputedStyle(firstBlob).display !== 'none';

  return {
    ...DEFAULT_CUSTOM_THEME,
    ...background(doc, view, vars, theme),
    accentColor: withAlpha(readColour(vars('--accent-primary'))),
    textColor: withAlpha(readColour(vars('--text-primary'))),
    textSecondaryColor: withAlpha(readColour(vars('--text-secondary'))),
    surfaceColor: surface.hex,
    surfaceOpacity: round2(surface.alpha),
    surfaceBorderColor: border.hex,
    surfaceBorderOpacity: round2(border.alpha),
    glassBlur: integer(vars('--glass-blur'), 0),
    glassSaturation: integer(vars('--glass-saturation'), 100),
    glassOverlayOpacity: overlay ? round2(overlay.alpha) : DEFAULT_CUSTOM_THEME.glassOverlayOpacity,
    oledBlack: vars('--custom-oled-black') === '1',
    ...blobs(doc, view, vars, theme),
    showGlassBlobs: theme === 'dark' || theme === 'light' || theme.startsWith('dark-') ? false : blobShown,
  };
}

/**
 * The configuration of a preset, read by showing it for a moment: the
 * attribute, the inline variables and the font element are put back whatever
 * happens while reading.
 */
export function extractTemplate(themeId, options = {}) {
  const doc = options.doc ?? document;
  const root = doc.documentElement;
  const previousTheme = root.getAttribute('data-theme');
  const saved = TEMPLATE_VARIABLES.map((name) => [name, root.style.getPropertyValue(name), root.style.getPropertyPriority(name)]);
  const fontElement = doc.getElementById(FONT_FACE_ELEMENT_ID);
  const fontParent = fontElement?.parentNode ?? null;
  const fontNext = fontElement?.nextSibling ?? null;
  try {
    for (const name of TEMPLATE_VARIABLES) root.style.removeProperty(name);
    fontElement?.remove();
    root.setAttribute('data-theme', themeId);
    return extractCurrentTheme(options);
  } finally {
    if (previousTheme === null) root.removeAttribute('data-theme');
    else root.setAttribute('data-theme', previousTheme);
    for (const [name, value, priority] of saved) {
      if (value) root.style.setProperty(name, value, priority);
    }
    if (fontElement && fontParent) fontParent.insertBefore(fontElement, fontNext);
  }
}
