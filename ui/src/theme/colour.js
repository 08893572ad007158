// Colour text helpers for the theme code: hex parsing and rgba() building.
const HEX = /^#(?:[0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;

/** Whether a value is '#' with 3, 4, 6 or 8 hex digits. */
export const isHexColour = (value) => typeof value === 'string' && HEX.test(value.trim());

/** [r, g, b, a] of a hex colour (a from 0 to 1), or null. */
export function hexChannels(value) {
  if (!isHexColour(value)) return null;
  let digits = value.trim().slice(1);
  if (digits.length <= 4) digits = [...digits].map((d) => d + d).join('');
  const [r, g, b] = [0, 2, 4].map((at) => parseInt(digits.slice(at, at + 2), 16));
  const a = digits.length === 8 ? parseInt(digits.slice(6, 8), 16) / 255 : 1;
  return [r, g, b, a];
}

/** "rgba(r, g, b, a)" of a hex colour at an opacity. */
export function hexToRgba(value, opacity) {
  const [r, g, b] = hexChannels(value) ?? [255, 255, 255];
  return `rgba(${r}, ${g}, ${b}, ${opacity})`;
}

const toHex = (n) => Math.max(0, Math.min(255, Math.round(n))).toString(16).padStart(2, '0');

/** A CSS colour text (hex, rgb(), rgba()) as { hex, alpha }, or null when unreadable. */
export function parseColour(text) {
  if (typeof text !== 'string') return null;
  const value = text.trim();
  const channels = hexChannels(value);
  if (channels) return { hex: `#${channels.slice(0, 3).map(toHex).join('')}`, alpha: channels[3] };
  const match = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:\s*[,/]\s*([\d.]+%?))?\s*\)$/i.exec(value);
  if (!match) return null;
  const [r, g, b] = match.slice(1, 4).map(Number);
  let alpha = 1;
  if (match[4] !== undefined) alpha = match[4].endsWith('%') ? parseFloat(match[4]) / 100 : Number(match[4]);
  if (![r, g, b, alpha].every(Number.isFinite)) return null;
  return { hex: `#${[r, g, b].map(toHex).join('')}`, alpha };
}

/** The colour texts (hex, rgb(), rgba()) in a CSS value, in order. */
export function colourStops(text) {
  if (typeof text !== 'string') return [];
  return text.match(/#[0-9a-f]{3,8}\b|rgba?\([^)]*\)/gi) ?? [];
}

/** The WCAG relative luminance of a hex colour (its alpha ignored), 0 to 1. */
export function relativeLuminance(value) {
  const [r, g, b] = (hexChannels(value) ?? [0, 0, 0]).slice(0, 3)
    .map((v) => v / 255)
    .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** The WCAG contrast ratio of two relative luminances, 1 to 21. */
export const luminanceContrast = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
