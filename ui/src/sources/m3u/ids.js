// The M3U attribute reader and the stable id builders. They must give exactly
// the ids of the native playlist sync: a page sync that falls back from the
// native one updates the same rows (and keeps the user's favourites, enabled
// flags and category order) instead of creating twins. The native builders are
// canonical and shared test vectors hold both sides together.

// Unicode White_Space (not the same set as String.prototype.trim: U+0085 is in,
// U+FEFF is out).
const WHITE_SPACE = new Set([
  0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0x85, 0xa0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
  0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200a, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000,
]);

export function isWhiteSpace(ch) {
  return ch !== undefined && WHITE_SPACE.has(ch.charCodeAt(0));
}

export function trimWhiteSpace(text) {
  let start = 0;
  let end = text.length;
  while (start < end && isWhiteSpace(text[start])) start += 1;
  while (end > start && isWhiteSpace(text[end - 1])) end -= 1;
  return text.slice(start, end);
}

function trimStartWhiteSpace(text) {
  let start = 0;
  while (start < text.length && isWhiteSpace(text[start])) start += 1;
  return text.slice(start);
}

function stripEnds(text, quote) {
  let start = 0;
  let end = text.length;
  while (start < end && text[start] === quote) start += 1;
  while (end > start && text[end - 1] === quote) end -= 1;
  return text.slice(start, end);
}

function asciiLower(text) {
  return text.replace(/[A-Z]/g, (c) => c.toLowerCase());
}

// Characters that may stand right before an attribute name, so that an alias
// only matches a whole name (tvg-id does not match inside xtvg-id).
const NAME_BOUNDARY = new Set(['"', "'", '(', ',', ':', ';', '[']);
const ATTRIBUTE_NAME = /^[A-Za-z0-9._-]+$/;

function quotedValue(rest, quote) {
  const close = rest.indexOf(quote, 1);
  if (close >= 0) return trimWhiteSpace(rest.slice(1, close));
  // An unterminated quote: the value runs to the first comma.
  let tail = rest.slice(1);
  const comma = tail.indexOf(',');
  if (comma >= 0) tail = tail.slice(0, comma);
  return stripEnds(trimWhiteSpace(tail), quote);
}

function readValueAt(line, afterName) {
  let i = afterName;
  while (i < line.length && isWhiteSpace(line[i])) i += 1;
  if (line[i] !== '=') return '';
  const rest = trimStartWhiteSpace(line.slice(i + 1));
  if (rest === '') return '';
  if (rest[0] === '"' || rest[0] === "'") return quotedValue(rest, rest[0]);
  let end = 0;
  while (end < rest.length && !isWhiteSpace(rest[end]) && rest[end] !== ',') end += 1;
  const value = stripEnds(stripEnds(trimWhiteSpace(rest.slice(0, end)), '"'), "'");
  // `tvg-logo= group-title=News`: the token is the next attribute, so this
  // attribute was empty.
  const eq = value.indexOf('=');
  if (eq >= 1 && ATTRIBUTE_NAME.test(value.slice(0, eq))) return '';
  return value;
}

/** The first non-empty value of the first alias found in an EXTINF or header line; '' when none. */
export function m3uAttr(line, aliases) {
  const lower = asciiLower(line);
  for (const alias of aliases) {
    const name = asciiLower(alias);
    let from = 0;
    for (;;) {
      const at = lower.indexOf(name, from);
      if (at < 0) break;
      from = at + name.length;
      if (at > 0) {
        const before = line[at - 1];
        if (!isWhiteSpace(before) && !NAME_BOUNDARY.has(before)) continue;
      }
      const value = readValueAt(line, from);
      if (value !== '') return value;
    }
  }
  return '';
}

const utf8 = new TextEncoder();

/** djb2 over the UTF-8 bytes, 32-bit wrapping, magnitude in base 36. */
export function djb2Base36(text) {
  let h = 5381;
  for (const byte of utf8.encode(text)) h = (Math.imul(h, 33) + byte) | 0;
  if (text !== '' && h === 0) return '0';
  return Math.abs(h).toString(36);
}

export function makeM3uCategoryId(sourceId, groupTitle) {
  // Alphabetic, not only letters: vowel signs and harakat are marks, and
  // dropping them would merge titles such as किला and काला. Runs are not
  // merged: "a & b" becomes "a---b".
  const slug = groupTitle
    .toLowerCase()
    .replace(/[^\p{Alphabetic}\p{N}]/gu, '-')
    .replace(/^-+|-+$/g, '');
  return `${sourceId}_${slug === '' ? `category-${djb2Base36(groupTitle)}` : slug}`;
}

/**
 * The first "<base>_<k>" not in `used`. `counters` (one Map per playlist, or
 * none) keeps where each base's search ended: the set only grows, so every
 * number below it stays taken, and entries sharing one URL cost a few look-ups
 * each instead of one per earlier twin.
 */
function firstFree(base, used, counters) {
  let k = counters?.get(base) ?? 1;
  while (used.has(`${base}_${k}`)) k += 1;
  counters?.set(base, k + 1);
  return `${base}_${k}`;
}

/**
 * The channel id of one entry; `used` holds the ids already given out in this
 * parse and receives the new one. A parse passes the same `counters` Map to
 * every call, or none; the ids are the same either way.
 */
export function makeM3uChannelId(sourceId, tvgId, url, used, counters = undefined) {
  const sanitized = tvgId.replace(/[^A-Za-z0-9._-]/gu, '_');
  let id;
  if (sanitized !== '') {
    id = `${sourceId}_${sanitized}`;
    if (used.has(id)) {
      id = `${id}_${djb2Base36(url)}`;
      if (used.has(id)) id = firstFree(id, used, counters);
    }
  } else {
    id = `${sourceId}_url_${djb2Base36(url)}`;
    if (used.has(id)) id = firstFree(id, used, counters);
  }
  used.add(id);
  return id;
}

/** The provider stream id of an Xtream live URL (".../live/<user>/<pass>/<digits>..."), as the native sync stores it. */
export function xtreamStreamIdFromUrl(url) {
  const segments = url.split('/');
  for (let i = 0; i + 3 < segments.length; i += 1) {
    if (segments[i] !== 'live') continue;
    const digits = /^[0-9]+/.exec(segments[i + 3]);
    if (digits) return digits[0];
  }
  return null;
}

/** The stream id digits of an Xtream-style live URL, any letter case; null when the URL has none. */
export function extractXtreamStreamId(url) {
  if (typeof url !== 'string') return null;
  const match = /\/live\/[^/]+\/[^/]+\/(\d+)(?:\.ts|\.m3u8|\.m3u)?/i.exec(url);
  return match ? match[1] : null;
}
