import { toEpochMs } from '../epg/index.js';
import i18n from '../i18n/index.js';

export const HOUR_MS = 3_600_000;
const EDGE_MS = 60_000;
const GAP_PX = 2;
const MIN_BLOCK_PX = 20;

/** Left offset and width of a programme block in a window, or visible false. */
export function layoutProgramBlock(program, windowStart, windowEnd, pixelsPerHour) {
  const s = toEpochMs(program.start);
  const e = toEpochMs(program.end);
  const ws = toEpochMs(windowStart);
  const we = toEpochMs(windowEnd);
  const hidden = { visible: false, left: 0, width: 0 };
  if (![s, e, ws, we].every(Number.isFinite)) return hidden;
  if (e <= ws || s >= we) return hidden;
  if ((s < ws && e - ws < EDGE_MS) || (e > we && we - s < EDGE_MS)) return hidden;
  const d = Math.max(s, ws);
  const c = Math.min(e, we);
  if (c <= d) return hidden;
  const left = ((d - ws) / HOUR_MS) * pixelsPerHour;
  const raw = ((c - d) / HOUR_MS) * pixelsPerHour;
  if (raw <= GAP_PX) return hidden;
  const width = s < ws ? Math.max(raw - GAP_PX, 1) : Math.max(raw - GAP_PX, MIN_BLOCK_PX);
  return { visible: true, left, width };
}

/** The programmes as drawn: a block that overlaps the next one ends where the next starts. */
export function clipToNextStart(programs) {
  return programs.map((program, i) => {
    const next = programs[i + 1];
    if (next && toEpochMs(program.end) > toEpochMs(next.start)) return { ...program, end: next.start, unclippedEnd: program.end };
    return program;
  });
}

/** "#" or the upper-case first letter A-Z of a name, accents removed. */
export function channelLetterKey(name) {
  const text = String(name ?? '').trim().normalize('NFD').replace(/[\u0300-\u036f]/g, '');
  if (!text) return '#';
  const first = text[0].toUpperCase();
  return first >= 'A' && first <= 'Z' ? first : '#';
}

const ROW_VARIANTS = {
  base: ['--guide-row-min-height', 56],
  bitrate: ['--guide-row-bitrate-min-height', 70],
  playlist: ['--guide-row-playlist-min-height', 76],
  playlistBitrate: ['--guide-row-playlist-bitrate-min-height', 88],
};

/** A CSS length given as a number, px or rem, in pixels; NaN otherwise. */
export function cssPixels(value) {
  const match = /^\s*(-?\d+(?:\.\d+)?)(px|rem)?\s*$/.exec(String(value ?? ''));
  if (!match) return NaN;
  return match[2] === 'rem' ? Number(match[1]) * 16 : Number(match[1]);
}

/** The estimated guide row height of the variant, from the theme's property or its fallback, plus one pixel. */
export function guideRowHeight({ nameLine = false, bitrate = false } = {}, readProperty = rootProperty) {
  const variant = nameLine ? (bitrate ? 'playlistBitrate' : 'playlist') : (bitrate ? 'bitrate' : 'base');
  const [property, fallback] = ROW_VARIANTS[variant];
  const value = cssPixels(readProperty(property));
  return (Number.isFinite(value) ? value : fallback) + 1;
}

export function rootProperty(name) {
  if (typeof document === 'undefined') return '';
  return getComputedStyle(document.documentElement).getPropertyValue(name);
}

/** The hour markers of the time header: start of each local hour from the window start. */
export function hourMarkers(windowStart, windowEnd, visibleHours, pixelsPerHour, gridWidth) {
  const first = new Date(toEpochMs(windowStart));
  first.setMinutes(0, 0, 0);
  const markers = [];
  for (let i = 0; i < Math.ceil(visibleHours) + 1; i += 1) {
    const time = first.getTime() + i * HOUR_MS;
    const x = ((time - toEpochMs(windowStart)) / HOUR_MS) * pixelsPerHour;
    if (time > toEpochMs(windowEnd) || x < 0 || x > gridWidth) continue;
    markers.push({ time, x });
  }
  return markers;
}

/** "HH:MM" in 12 or 24 hours, with the numeric month and day in front (in the interface language's order) when asked. */
export function formatClock(time, clockFormat = '12h', showDate = false, language = i18n.language) {
  const date = new Date(time);
  const pad = (n) => String(n).padStart(2, '0');
  const hours = date.getHours();
  const shown = clockFormat === '24h' ? hours : (hours % 12 === 0 ? 12 : hours % 12);
  const clock = `${pad(shown)}:${pad(date.getMinutes())}`;
  if (!showDate) return clock;
  return `${new Intl.DateTimeFormat(language || undefined, { month: 'numeric', day: 'numeric' }).format(date)} ${clock}`;
}
