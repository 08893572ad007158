// The page's source clients: Stalker portals, Xtream Codes accounts, M3U
// playlists and small XMLTV texts.
export { StalkerClient } from './stalker/client.js';
export { safeJsonList, extractOrderedList, isCensored, isSeriesItem } from './stalker/lists.js';
export { generateFallbackUrls } from './stalker/urls.js';
export { normalizeSearchText, itemNameMatches } from './stalker/search.js';
export { XtreamClient, ensureArray, formatTimeshiftStart, DEFAULT_XTREAM_USER_AGENT } from './xtream/client.js';
export { parseM3U, fetchAndParseM3U, DEFAULT_M3U_USER_AGENT } from './m3u/parse.js';
export {
  m3uAttr,
  djb2Base36,
  makeM3uCategoryId,
  makeM3uChannelId,
  xtreamStreamIdFromUrl,
  extractXtreamStreamId,
} from './m3u/ids.js';
export { parseXmltv, extractXmltvChannels } from './m3u/xmltv.js';
export { redactText } from '../text/redact.js';
export { shellFetch } from '../platform/shellFetch.js';
export { resolvePlayUrl, resolvePlaybackUrl } from './resolvePlayUrl.js';
export { buildCatchupRequest } from './catchupRequest.js';
export { isStreamUrl } from './streamUrl.js';
