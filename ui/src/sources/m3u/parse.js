import { shellFetch } from '../../platform/shellFetch.js';
import { errorMessage } from '../../text/redact.js';
import { readInt32 } from '../int32.js';
import {
  m3uAttr,
  makeM3uCategoryId,
  makeM3uChannelId,
  trimWhiteSpace,
  xtreamStreamIdFromUrl,
} from './ids.js';

export const DEFAULT_M3U_USER_AGENT = 'VLC/3.0.18 LibVLC/3.0.18';
const CONNECT_TIMEOUT_MS = 15_000;
// Provider playlists reach tens of megabytes; the whole download is bounded.
const DOWNLOAD_TIMEOUT_MS = 300_000;
// As the native provider download: far above the largest real playlist.
const DOWNLOAD_MAX_BODY_BYTES = 512 * 1024 * 1024;

// Attribute aliases in order of precedence. Providers spell several of these
// differently; the first alias found wins.
const ATTR = {
  tvgId: ['tvg-id'],
  tvgName: ['tvg-name'],
  logo: ['tvg-logo', 'tvg-icon', 'logo'],
  group: ['group-title', 'group'],
  channelNumber: ['tvg-chno', 'tvg-ch', 'channel-id'],
  catchupType: ['catchup', 'catchup-type', 'catchup-mode'],
  catchupSource: ['catchup-source', 'catchup-url'],
  catchupDays: ['catchup-days', 'catchup-days-max', 'catchup-range'],
  shift: ['timeshift', 'tvg-shift'],
  guideUrl: ['url-tvg', 'x-tvg-url'],
};

const URL_SCHEMES = ['http://', 'https://', 'rtmp://'];
const EXTGRP = '#EXTGRP:';
const UTF8_LABELS = new Set(['unicode-1-1-utf-8', 'unicode11utf8', 'unicode20utf8', 'utf-8', 'utf8', 'x-unicode20utf8']);

function splitLines(text) {
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  // Only a line feed ends a line; a carriage return right before it belongs to
  // the line end. A bare carriage return does not end a line.
  return body.split('\n').map((line) => trimWhiteSpace(line.endsWith('\r') ? line.slice(0, -1) : line));
}

function readHeader(line, defaults) {
  const guideUrl = m3uAttr(line, ATTR.guideUrl);
  if (guideUrl) defaults.guideUrl = guideUrl;
  const type = m3uAttr(line, ATTR.catchupType);
  if (type) defaults.catchupType = type;
  const days = readInt32(m3uAttr(line, ATTR.catchupDays));
  if (days !== null && days > 0) defaults.catchupDays = days;
  const source = m3uAttr(line, ATTR.catchupSource);
  if (source) defaults.catchupSource = source;
  const shift = readInt32(m3uAttr(line, ATTR.shift));
  if (!defaults.catchupType && shift !== null && shift > 0) defaults.catchupType = 'shift';
}

function entryName(line, tvgName, counter) {
  const comma = line.lastIndexOf(',');
  if (comma < 0) return `Channel ${counter}`;
  const name = trimWhiteSpace(line.slice(comma + 1));
  return name || tvgName;
}

/**
 * Reads a playlist text into category and channel rows. Never fails: lines that
 * fit no rule are ignored and entries without a usable URL line are dropped.
 */
export function parseM3U(text, sourceId) {
  const categories = [];
  const channels = [];
  const seenCategories = new Set();
  const usedIds = new Set();
  const suffixCounters = new Map();
  const defaults = { guideUrl: null, catchupType: null, catchupSource: null, catchupDays: null };
  let pending = null;
  let counter = 0;
  // The group of an #EXTGRP line: one between the entry and its URL, or one
  // directly before the entry's line (blank lines aside).
  let pendingGroup = '';
  let leadingGroup = '';

  for (const line of splitLines(String(text ?? ''))) {
    if (line === '') continue;
    const leading = leadingGroup;
    leadingGroup = '';
    if (line.startsWith('#EXTM3U')) {
      readHeader(line, defaults);
      continue;
    }
    if (line.startsWith('#EXTINF:')) {
      pending = line;
      pendingGroup = leading;
      continue;
    }
    if (line.startsWith(EXTGRP)) {
      leadingGroup = trimWhiteSpace(line.slice(EXTGRP.length));
      if (pending !== null && leadingGroup) pendingGroup = leadingGroup;
      continue;
    }
    if (line.startsWith('#')) continue;

    const entry = pending;
    const entryGroup = pendingGroup;
    pending = null;
    pendingGroup = '';
    if (entry === null || !URL_SCHEMES.some((scheme) => line.startsWith(scheme))) continue;

    counter += 1;
    const tvgId = m3uAttr(entry, ATTR.tvgId);
    const group = m3uAttr(entry, ATTR.group) || entryGroup || 'Uncategorized';
    const categoryId = makeM3uCategoryId(sourceId, group);
    if (!seenCategories.has(categoryId)) {
      seenCategories.add(categoryId);
      categories.push({
        category_id: categoryId,
        category_name: group,
        source_id: sourceId,
        display_order: categories.length,
      });
    }

    const catchupType =
      m3uAttr(entry, ATTR.catchupType) || (m3uAttr(entry, ATTR.shift) ? 'shift' : '') || defaults.catchupType || null;
    const catchupSource = m3uAttr(entry, ATTR.catchupSource) || defaults.catchupSource || null;
    const catchupDays = readInt32(m3uAttr(entry, ATTR.catchupDays)) ?? defaults.catchupDays ?? null;

    const channel = {
      stream_id: makeM3uChannelId(sourceId, tvgId, line, usedIds, suffixCounters),
      name: entryName(entry, m3uAttr(entry, ATTR.tvgName), counter),
      stream_icon: m3uAttr(entry, ATTR.logo),
      epg_channel_id: tvgId,
      category_ids: [categoryId],
      direct_url: line,
      source_id: sourceId,
      tv_archive: catchupType || catchupSource || catchupDays !== null ? 1 : 0,
      provider_order: counter - 1,
      catchup_type: catchupType,
      catchup_source: catchupSource,
      catchup_days: catchupDays,
    };
    const channelNumber = readInt32(m3uAttr(entry, ATTR.channelNumber));
    if (channelNumber !== null) channel.channel_num = channelNumber;
    const xtreamStreamId = xtreamStreamIdFromUrl(line);
    if (xtreamStreamId !== null) channel.xtream_stream_id = xtreamStreamId;
    channels.push(channel);
  }

  return { channels, categories, epgUrl: defaults.guideUrl };
}

// Whether a Content-Type may name a charset other than UTF-8. A header this
// cannot read counts as naming one: the shell's decoder then has the last word.
function namesOtherCharset(contentType) {
  if (!contentType || !/charset/i.test(contentType)) return false;
  const match = /;\s*charset\s*=\s*"?([^";]*)"?\s*$/i.exec(contentType);
  return !match || !UTF8_LABELS.has(match[1].trim().toLowerCase());
}

/**
 * The body as the native sync decodes it. UTF-8 that names no other charset
 * is decoded here; anything else goes to the shell, whose detection of legacy
 * encodings the page cannot carry.
 */
async function playlistText(response) {
  const contentType = response.headers?.get('content-type') ?? null;
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (!namesOtherCharset(contentType)) {
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
      // Not UTF-8: the shell decides below.
    }
  }
  // Loaded here, so the reader also loads where no page bridge exists.
  const [{ decodeText }, { warn }] = await Promise.all([import('../../shell/text.js'), import('../../shell/log.js')]);
  let decoded;
  try {
    decoded = await decodeText(bytes, contentType);
  } catch (error) {
    warn(`[M3U] The playlist could not be decoded by the shell, read as UTF-8: ${errorMessage(error)}`).catch(() => {});
    return new TextDecoder().decode(bytes);
  }
  if (decoded.detectedEncoding) {
    warn(`[M3U] The playlist names no character set and is not UTF-8; read as ${decoded.detectedEncoding}`).catch(() => {});
  }
  return decoded.text;
}

function looksLikePlaylist(text) {
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  return trimWhiteSpace(body.slice(0, 4096)).startsWith('#EXTM3U');
}

/**
 * Downloads and parses a playlist. An answer that is no playlist (an HTML page,
 * an empty body) fails instead of answering empty lists, so a sync can never
 * take a provider's error page for a source without channels.
 */
export async function fetchAndParseM3U(url, sourceId, userAgent) {
  let response;
  try {
    response = await shellFetch(url, {
      method: 'GET',
      headers: { 'User-Agent': userAgent || DEFAULT_M3U_USER_AGENT },
      connectTimeout: CONNECT_TIMEOUT_MS,
      timeout: DOWNLOAD_TIMEOUT_MS,
      maxBodyBytes: DOWNLOAD_MAX_BODY_BYTES,
    });
  } catch (error) {
    throw new Error(`Failed to fetch M3U: ${errorMessage(error)}`);
  }
  if (!response.ok) {
    throw new Error(`Failed to fetch M3U: ${response.status} ${response.statusText}`);
  }
  const text = await playlistText(response);
  const result = parseM3U(text, sourceId);
  if (result.channels.length === 0 && !looksLikePlaylist(text)) {
    throw new Error('Failed to fetch M3U: the answer is not an M3U playlist');
  }
  return result;
}
