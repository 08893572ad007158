import { shellFetch } from '../../platform/shellFetch.js';
import { errorMessage } from '../../text/redact.js';
import { readInt32 } from '../int32.js';

export const DEFAULT_XTREAM_USER_AGENT = 'VLC/3.0.18 LibVLC/3.0.18';
const CONNECT_TIMEOUT_MS = 15_000;
// Full stream lists of large accounts are tens of megabytes.
const REQUEST_TIMEOUT_MS = 120_000;
// As the native provider download: far above the largest real list.
const REQUEST_MAX_BODY_BYTES = 512 * 1024 * 1024;
const FETCH_FAILED = 'Shell HTTP fetch failed: ';

// Answers shared by every client of the page: a detail screen asks for the same
// movie or series several times in quick succession.
const inFlightRequests = new Map();
const responseCache = new Map();
const RESPONSE_CACHE_TTL_MS = 60_000;
const RESPONSE_CACHE_MAX_ENTRIES = 200;
const CACHED_ACTIONS = ['action=get_vod_info', 'action=get_series_info'];

const MONTHS = [
  'January', 'February', 'March', 'April', 'May', 'June',
  'July', 'August', 'September', 'October', 'November', 'December',
];

function stripTrailingSlashes(text) {
  return String(text ?? '').replace(/\/+$/, '');
}

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function authFailed(value) {
  const auth = value?.user_info?.auth;
  return isObject(value) && isObject(value.user_info) && (auth === 0 || auth === '0');
}

/** "YYYY-MM-DD:HH-mm" in UTC, the start form of Xtream timeshift and catch-up URLs. */
export function formatTimeshiftStart(start) {
  const date = new Date(start);
  const pad = (n) => String(n).padStart(2, '0');
  return (
    `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}` +
    `:${pad(date.getUTCHours())}-${pad(date.getUTCMinutes())}`
  );
}

/** Unix seconds as "January 5, 2026 at 3:04 PM" (local time). */
export function formatExpiry(unixSeconds) {
  const date = new Date(unixSeconds * 1000);
  const hours = date.getHours();
  const hour12 = hours % 12 === 0 ? 12 : hours % 12;
  const minutes = String(date.getMinutes()).padStart(2, '0');
  return `${MONTHS[date.getMonth()]} ${date.getDate()}, ${date.getFullYear()} at ${hour12}:${minutes} ${hours < 12 ? 'AM' : 'PM'}`;
}

/** A provider list answer as a list; error objects fail. */
export function ensureArray(value) {
  if (value === null || value === undefined || value === false || value === '') return [];
  if (Array.isArray(value)) return value;
  if (isObject(value)) {
    if (authFailed(value)) throw new Error('Xtream Codes authentication failed');
    if (value.error !== undefined) throw new Error(String(value.error));
    if (value.message !== undefined) throw new Error(String(value.message));
    if (Object.keys(value).length === 0) return [];
  }
  return [value];
}

// A list whose members are not records is a broken answer, never a list of
// empty rows.
function recordList(value, what) {
  const list = ensureArray(value);
  if (list.some((record) => !isObject(record))) {
    throw new Error(`Xtream API returned a malformed ${what} list`);
  }
  return list;
}

function detailAnswer(value) {
  if (!isObject(value)) return null;
  if (authFailed(value)) throw new Error('Xtream Codes authentication failed');
  if (value.error !== undefined) throw new Error(String(value.error));
  return value;
}

function hasValue(value) {
  return value !== undefined && value !== null && value !== '';
}

function textOrAbsent(value) {
  return hasValue(value) ? String(value) : undefined;
}

function stripPrefix(id, prefixes) {
  let text = String(id ?? '');
  for (const prefix of prefixes) {
    if (text.startsWith(prefix)) text = text.slice(prefix.length);
  }
  return text;
}

// The provider's category id from a category row id: the first occurrence of
// the row prefix is removed.
function providerCategoryId(rowId, prefix) {
  const text = String(rowId);
  const at = text.indexOf(prefix);
  return at < 0 ? text : text.slice(0, at) + text.slice(at + prefix.length);
}

function cacheResponse(url, data) {
  const now = Date.now();
  for (const [key, entry] of responseCache) {
    if (entry.expiresAt <= now) responseCache.delete(key);
  }
  responseCache.delete(url);
  responseCache.set(url, { data, expiresAt: now + RESPONSE_CACHE_TTL_MS });
  while (responseCache.size > RESPONSE_CACHE_MAX_ENTRIES) {
    responseCache.delete(responseCache.keys().next().value);
  }
}

export class XtreamClient {
  static RESPONSE_CACHE_TTL_MS = RESPONSE_CACHE_TTL_MS;

  static RESPONSE_CACHE_MAX_ENTRIES = RESPONSE_CACHE_MAX_ENTRIES;

  /** Forgets every cached and in-flight answer (tests, sign-out). */
  static clearCaches() {
    responseCache.clear();
    inFlightRequests.clear();
  }

  static buildTimeshiftUrl(streamId, baseUrl, username, password, durationMinutes, start, extension = 'ts') {
    const user = encodeURIComponent(username ?? '');
    const pass = encodeURIComponent(password ?? '');
    return (
      `${stripTrailingSlashes(baseUrl)}/timeshift/${user}/${pass}/${durationMinutes}` +
      `/${formatTimeshiftStart(start)}/${streamId}.${extension}`
    );
  }

  constructor(config, sourceId) {
    this.config = {
      ...config,
      baseUrl: stripTrailingSlashes(config?.baseUrl),
      userAgent: config?.userAgent || DEFAULT_XTREAM_USER_AGENT,
    };
    this.sourceId = sourceId;
  }

  buildApiUrl(action) {
    const user = encodeURIComponent(this.config.username ?? '');
    const pass = encodeURIComponent(this.config.password ?? '');
    const url = `${this.config.baseUrl}/player_api.php?username=${user}&password=${pass}`;
    return action ? `${url}&action=${action}` : url;
  }

  buildStreamUrl(kind, id, extension) {
    const user = encodeURIComponent(this.config.username ?? '');
    const pass = encodeURIComponent(this.config.password ?? '');
    const ext = extension || (kind === 'live' ? 'ts' : 'mp4');
    return `${this.config.baseUrl}/${kind}/${user}/${pass}/${id}.${ext}`;
  }

  async doFetchJson(url) {
    try {
      const response = await shellFetch(url, {
        method: 'GET',
        headers: { 'User-Agent': this.config.userAgent },
        connectTimeout: CONNECT_TIMEOUT_MS,
        timeout: REQUEST_TIMEOUT_MS,
        maxBodyBytes: REQUEST_MAX_BODY_BYTES,
      });
      const text = await response.text();
      if (!response.ok) throw new Error(`Xtream API error: ${response.status} ${response.statusText}`);
      try {
        return JSON.parse(text);
      } catch {
        // The parser's message quotes the body; say only what went wrong.
        throw new Error('the answer is not valid JSON');
      }
    } catch (error) {
      throw new Error(FETCH_FAILED + errorMessage(error));
    }
  }

  async fetchJson(url) {
    const cached = responseCache.get(url);
    if (cached && cached.expiresAt > Date.now()) return cached.data;
    const running = inFlightRequests.get(url);
    if (running) return running;
    const request = this.doFetchJson(url).then((data) => {
      if (CACHED_ACTIONS.some((action) => url.includes(action))) cacheResponse(url, data);
      return data;
    });
    inFlightRequests.set(url, request);
    try {
      return await request;
    } finally {
      if (inFlightRequests.get(url) === request) inFlightRequests.delete(url);
    }
  }

  ensureArray(value) {
    return ensureArray(value);
  }

  authenticate() {
    return this.fetchJson(this.buildApiUrl());
  }

  async testConnection() {
    try {
      const info = await this.authenticate();
      if (info?.user_info?.auth !== 1) return { success: false, error: 'Authentication failed' };
      return { success: true, info };
    } catch (error) {
      return { success: false, error: errorMessage(error) || 'Unknown error' };
    }
  }

  async getUserInfo() {
    try {
      const info = (await this.authenticate())?.user_info ?? {};
      const result = {};
      const exp = hasValue(info.exp_date) ? Number.parseInt(String(info.exp_date), 10) : NaN;
      if (Number.isFinite(exp)) result.expiry_date = formatExpiry(exp);
      if (hasValue(info.active_cons)) result.active_cons = String(info.active_cons);
      if (hasValue(info.max_connections)) result.max_connections = String(info.max_connections);
      return result;
    } catch {
      return {};
    }
  }

  #categoryRows(list, prefix) {
    return recordList(list, 'category').map((record, index) => ({
      category_id: `${this.sourceId}${prefix}${record.category_id}`,
      category_name: record.category_name,
      source_id: this.sourceId,
      display_order: index,
    }));
  }

  #listUrl(action, categoryId, prefix) {
    const url = this.buildApiUrl(action);
    if (!hasValue(categoryId)) return url;
    return `${url}&category_id=${encodeURIComponent(providerCategoryId(categoryId, `${this.sourceId}${prefix}`))}`;
  }

  #categoryIds(record, prefix) {
    return hasValue(record.category_id) ? [`${this.sourceId}${prefix}${record.category_id}`] : [];
  }

  async getLiveCategories() {
    return this.#categoryRows(await this.fetchJson(this.buildApiUrl('get_live_categories')), '_');
  }

  async getVodCategories() {
    return this.#categoryRows(await this.fetchJson(this.buildApiUrl('get_vod_categories')), '_vod_');
  }

  async getSeriesCategories() {
    return this.#categoryRows(await this.fetchJson(this.buildApiUrl('get_series_categories')), '_series_');
  }

  async getLiveStreams(categoryId) {
    const list = recordList(await this.fetchJson(this.#listUrl('get_live_streams', categoryId, '_')), 'stream');
    return list.map((record, index) => ({
      stream_id: `${this.sourceId}_${record.stream_id}`,
      name: record.name,
      stream_icon: record.stream_icon || '',
      epg_channel_id: record.epg_channel_id || '',
      category_ids: this.#categoryIds(record, '_'),
      direct_url: this.buildStreamUrl('live', record.stream_id),
      source_id: this.sourceId,
      tv_archive: record.tv_archive === 1,
      channel_num: readInt32(record.num),
      provider_order: index,
    }));
  }

  async getVodStreams(categoryId) {
    const list = recordList(await this.fetchJson(this.#listUrl('get_vod_streams', categoryId, '_vod_')), 'movie');
    return list.map((record) => ({
      stream_id: `${this.sourceId}_${record.stream_id}`,
      name: record.name,
      title: record.title,
      year: record.year,
      stream_icon: record.stream_icon || '',
      category_ids: this.#categoryIds(record, '_vod_'),
      direct_url: this.buildStreamUrl('movie', record.stream_id, record.container_extension),
      source_id: this.sourceId,
      plot: record.plot,
      cast: record.cast,
      director: record.director,
      genre: record.genre,
      release_date: record.releasedate,
      rating: record.rating,
      added: textOrAbsent(record.added),
    }));
  }

  async getSeries(categoryId) {
    const list = recordList(await this.fetchJson(this.#listUrl('get_series', categoryId, '_series_')), 'series');
    return list.map((record) => ({
      series_id: `${this.sourceId}_${record.series_id}`,
      name: record.name,
      title: record.title,
      year: record.year,
      cover: record.cover || '',
      category_ids: this.#categoryIds(record, '_series_'),
      source_id: this.sourceId,
      plot: record.plot,
      cast: record.cast,
      genre: record.genre,
      release_date: record.releaseDate,
      rating: record.rating,
      added: textOrAbsent(record.added),
      last_modified: textOrAbsent(record.last_modified),
    }));
  }

  #vodInfoUrl(id) {
    const vodId = stripPrefix(id, [`${this.sourceId}_vod_`, `${this.sourceId}_`]);
    return `${this.buildApiUrl('get_vod_info')}&vod_id=${encodeURIComponent(vodId)}`;
  }

  async getVodInfo(id) {
    const answer = detailAnswer(await this.fetchJson(this.#vodInfoUrl(id)));
    return answer?.info ?? null;
  }

  async getVodFullInfo(id) {
    const answer = detailAnswer(await this.fetchJson(this.#vodInfoUrl(id)));
    return { info: answer?.info ?? null, movie_data: answer?.movie_data ?? null };
  }

  async fetchSeriesInfoRaw(id) {
    const seriesId = stripPrefix(id, [`${this.sourceId}_`]);
    return detailAnswer(
      await this.fetchJson(`${this.buildApiUrl('get_series_info')}&series_id=${encodeURIComponent(seriesId)}`),
    );
  }

  mapSeriesSeasons(answer) {
    const episodes = isObject(answer?.episodes) || Array.isArray(answer?.episodes) ? answer.episodes : {};
    return Object.keys(episodes)
      .map((key) => {
        const seasonNumber = Number.parseInt(key, 10);
        const list = Array.isArray(episodes[key]) ? episodes[key].filter(isObject) : [];
        return {
          season_number: seasonNumber,
          episodes: list.map((episode) => {
            const extension = episode.container_extension || episode.info?.container_extension;
            const duration = hasValue(episode.info?.duration)
              ? Number.parseInt(String(episode.info.duration), 10)
              : NaN;
            return {
              id: `${this.sourceId}_${episode.id}`,
              title: episode.title,
              episode_num: episode.episode_num,
              season_num: seasonNumber,
              direct_url: this.buildStreamUrl('series', episode.id, extension),
              plot: episode.info?.plot,
              duration: Number.isFinite(duration) ? duration : undefined,
              info: episode.info,
              container_extension: extension,
            };
          }),
        };
      })
      .sort((a, b) => a.season_number - b.season_number);
  }

  #seriesMeta(answer) {
    const info = isObject(answer?.info) ? answer.info : null;
    if (!info) return null;
    const tmdb = Number(info.tmdb_id ?? info.tmdb);
    if (Number.isFinite(tmdb) && tmdb !== 0) info.tmdb_id = tmdb;
    return info;
  }

  async getSeriesInfo(id) {
    return this.mapSeriesSeasons(await this.fetchSeriesInfoRaw(id));
  }

  async getSeriesInfoMeta(id) {
    return this.#seriesMeta(await this.fetchSeriesInfoRaw(id));
  }

  async getSeriesInfoWithMeta(id) {
    const answer = await this.fetchSeriesInfoRaw(id);
    return { seasons: this.mapSeriesSeasons(answer), info: this.#seriesMeta(answer) };
  }

  async getShortEpg(streamId, limit = 4) {
    const id = stripPrefix(streamId, [`${this.sourceId}_`]);
    const url = `${this.buildApiUrl('get_short_epg')}&stream_id=${encodeURIComponent(id)}&limit=${limit}`;
    const answer = await this.fetchJson(url);
    return Array.isArray(answer?.epg_listings) ? answer.epg_listings : [];
  }
}
