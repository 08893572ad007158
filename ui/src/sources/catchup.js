import { isStreamUrl } from './streamUrl.js';

const pad = (n) => String(n).padStart(2, '0');

const LIVE_ID = /\/live\/[^/]+\/[^/]+\/(\d+)(?:\.(?:ts|m3u8|m3u))?/i;

/** The provider's stream id of an Xtream "/live/" URL, or null. */
export function extractXtreamStreamId(url) {
  return LIVE_ID.exec(String(url ?? ''))?.[1] ?? null;
}

function replaceAll(text, names, value, ignoreCase) {
  let out = text;
  for (const name of names) {
    const pattern = new RegExp(name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), ignoreCase ? 'gi' : 'g');
    out = out.replace(pattern, () => String(value));
  }
  return out;
}

const both = (name) => [`\${${name}}`, `{${name}}`];

function fromTemplate(template, { S, E, D, minutes, offset, epgChannelId, start, end }) {
  let url = template;
  const groups = [
    [both('start'), S], [both('end'), E], [both('utc'), S],
    [[...both('utcend'), ...both('utc_end'), ...both('end_utc')], E],
    [both('duration'), D], [[...both('duration_m'), ...both('duration_min')], minutes],
  ];
  for (const [names, value] of groups) url = replaceAll(url, names, value, true);
  url = replaceAll(url, ['{offset}'], offset, true);
  url = replaceAll(url, both('catchup-id'), encodeURIComponent(epgChannelId), true);
  const fields = (date, prefix) => [
    [`{${prefix}Y}`, date.getUTCFullYear()], [`{${prefix}m}`, pad(date.getUTCMonth() + 1)],
    [`{${prefix}d}`, pad(date.getUTCDate())], [`{${prefix}H}`, pad(date.getUTCHours())],
    [`{${prefix}M}`, pad(date.getUTCMinutes())], [`{${prefix}S}`, pad(date.getUTCSeconds())],
  ];
  for (const [name, value] of [...fields(start, ''), ...fields(end, 'E')]) url = replaceAll(url, [name], value, false);
  return url;
}

function fromType(type, directUrl, { S, D, now }) {
  const url = String(directUrl ?? '');
  const separator = url.includes('?') ? '&' : '?';
  switch (String(type ?? 'default').toLowerCase()) {
    case 'append': return `${url}${separator}utc=${S}&lutc=${Math.floor(now / 1000)}`;
    case 'shift':
    case 'siptv': return `${url}${separator}utc=${S}`;
    case 'flussonic':
    case 'fs':
      return url.includes('/index.m3u8')
        ? url.replace('/index.m3u8', `/video-${S}-${D}.m3u8`)
        : `${url}${separator}timeshift=${S}`;
    default: return `${url}${separator}start=${S}`;
  }
}

/**
 * The catch-up URL of an M3U channel: its template with the time placeholders
 * filled, or, without a usable template, its URL with the parameters of the
 * catch-up type. A template that yields no stream address counts as none.
 */
export function buildM3uCatchupUrl(catchupSource, catchupType = 'default', directUrl, startMs, durationMinutes,
  epgChannelId = '', now = Date.now()) {
  const startTime = Number(startMs);
  // At least one minute: a zero-length archive piece is never what was asked for.
  const D = Math.max(60, (Number(durationMinutes) || 0) * 60);
  const S = Math.floor(startTime / 1000);
  const E = Math.floor((startTime + D * 1000) / 1000);
  const values = {
    S, E, D, minutes: durationMinutes, offset: Math.max(0, Math.floor((now - startTime) / 1000)), now,
    epgChannelId: epgChannelId ?? '', start: new Date(startTime), end: new Date(startTime + D * 1000),
  };
  const template = String(catchupSource ?? '').trim();
  if (template) {
    const url = fromTemplate(template, values);
    if (isStreamUrl(url)) return url;
  }
  return fromType(catchupType, directUrl, values);
}

/** Whether a channel's template gives a stream address (else it counts as no template). */
export function hasUsableTemplate(catchupSource) {
  const template = String(catchupSource ?? '').trim();
  return template !== '' && isStreamUrl(fromTemplate(template, {
    S: 0, E: 0, D: 60, minutes: 1, offset: 0, epgChannelId: '', start: new Date(0), end: new Date(0),
  }));
}
