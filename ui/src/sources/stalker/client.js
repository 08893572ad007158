import { shellFetch } from '../../platform/shellFetch.js';
import { redactText } from '../../text/redact.js';
import { isStreamUrl } from '../streamUrl.js';
import { formatTimeshiftStart } from '../xtream/client.js';
import { deviceIdentity, metricsJson, randomHex } from './identity.js';
import { isCensored, safeJsonList, strictList, strictPage, extractOrderedList } from './lists.js';
import { generateFallbackUrls, originalPortalUrl, resolvePosterUrl, sanitizeStreamUrl } from './urls.js';
import { CENSORED_KEYS, PAGE_LIMIT, sleep } from './common.js';
import * as catalogue from './catalogue.js';
import * as search from './search.js';

const STB_USER_AGENT =
  'Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, like Gecko) MAG200 stbapp ver: 2 rev: 250 Safari/533.3';
const STB_VERSION =
  'ImageDescription: 0.2.18-r23-250; ImageDate: Thu Sep 13 11:31:16 EEST 2018; PORTAL version: 5.6.2; ' +
  'API Version: JS API version: 343; STB API version: 146; Player Engine version: 0x58c';

const REQUEST_TIMEOUT_MS = 60_000;
const CONNECT_TIMEOUT_MS = 15_000;
// The abort timer covers the wait for the response head; the shell's own
// time-out bounds the whole request, body included.
const TOTAL_TIMEOUT_MS = 180_000;
const TOKEN_MAX_AGE_S = 3600;
const ATTEMPTS_PER_CANDIDATE = 3;
const RETRY_WAITS_MS = [500, 1000];
const LIVE_PAGE_SIZE = 14;
const LOGIN_ACTIONS = new Set(['handshake', 'get_profile']);

const ADULT_GENRE =
  /adult|xxx|18\+|\+18|\b18\b|18 rated|sex|porn|voksen|volwassen|aikuinen|erwachsene|dorosly|взрослый|vuxen|дорослий|£дорослий/i;

// Shared by every client of one source for the life of the page: one token,
// and at most one refresh in flight.
const globalTokens = new Map();
const globalRefreshPromises = new Map();

const nowSeconds = () => Date.now() / 1000;

function timeZone() {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
}

function unwrap(body) {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) return body;
  if (body.js !== undefined) return body.js;
  if (body.data !== undefined) return body.data;
  return body;
}

function linkFrom(answer) {
  if (answer && typeof answer === 'object') {
    if (typeof answer.url === 'string' && answer.url) return answer.url;
    if (typeof answer.cmd === 'string' && answer.cmd) return answer.cmd;
    return '';
  }
  return typeof answer === 'string' ? answer : '';
}

function isTokenOnlyLink(url) {
  return !url || url.startsWith('?token=') || url.includes('load.php?token=');
}

function integerOf(value) {
  const number = Number.parseInt(String(value ?? ''), 10);
  return Number.isFinite(number) ? number : NaN;
}

function hasArchive(channel, command) {
  const addressOk = command.includes('/play/') || (command.startsWith('http') && !command.includes('/ch/'));
  const flag = channel.tv_archive === 1 || channel.tv_archive === '1' || channel.tv_archive === true;
  const duration =
    channel.tv_archive_duration !== undefined && channel.tv_archive_duration !== null && Number(channel.tv_archive_duration) > 0;
  return addressOk && (flag || duration);
}

function channelNumber(number) {
  if (number === undefined || number === null) return 0;
  const match = /^\d+/.exec(String(number));
  return match ? Number(match[0]) : null;
}

// Catch-up on an address the portal already made playable: the live script
// becomes the timeshift script and the start and duration are set afresh.
function timeshiftAddress(command, catchup) {
  const [base, ...rest] = command.replace('/play/live.php', '/play/timeshift.php').split('?');
  const query = rest.join('?');
  const kept = query
    .split('&')
    .filter((pair) => pair !== '' && !/^(?:start|duration|utc|lutc)=/i.test(pair));
  const cleaned = kept.length ? `${base}?${kept.join('&')}` : base;
  const minutes = Math.round(Number(catchup.durationMinutes) || 0);
  return `${cleaned}${cleaned.includes('?') ? '&' : '?'}start=${formatTimeshiftStart(catchup.startTimeMs)}&duration=${minutes}`;
}

function archiveCandidates(command) {
  const number =
    /[?&]stream=(\d+)/.exec(command)?.[1] ?? /\/ch\/(\d+)/.exec(command)?.[1] ?? (/^\d+$/.test(command) ? command : null);
  const list = [command];
  if (!command.endsWith('_')) list.push(`${command}_`);
  if (number !== null) {
    list.push(
      `ffmpeg http://localhost/ch/${number}_`,
      `ffrt http://localhost/ch/${number}`,
      `ffrt http://localhost/ch/${number}_`,
      `http://localhost/ch/${number}_`,
      `http://localhost/ch/${number}`,
      `/ch/${number}_`,
      `/ch/${number}`,
    );
  }
  return { number, candidates: [...new Set(list)] };
}

function isRealSeasonId(seasonId) {
  const text = String(seasonId ?? '');
  return integerOf(text) >= 100 || /[:_-]/.test(text);
}

function parseEpisodeReference(reference) {
  const body = reference.slice('stalker_episode:'.length);
  try {
    const parsed = JSON.parse(body);
    if (parsed && typeof parsed === 'object') return parsed;
  } catch {
    // the older colon-separated form below
  }
  const parts = reference.split(':');
  if (parts.length < 5) throw new Error('Invalid stalker_episode format');
  return { movieId: parts[1], seasonId: parts[2], episodeId: parts[3], cmd: parts.slice(4).join(':') };
}

export class StalkerClient {
  static clearTokenCache(sourceId) {
    if (sourceId === undefined) {
      globalTokens.clear();
      globalRefreshPromises.clear();
    } else {
      globalTokens.delete(sourceId);
      globalRefreshPromises.delete(sourceId);
    }
  }

  constructor(config, sourceId) {
    const fallbackUrls = generateFallbackUrls(config?.baseUrl);
    this.originalUrl = originalPortalUrl(config?.baseUrl);
    this.fallbackUrls = fallbackUrls;
    this.config = { ...config, baseUrl: fallbackUrls[0], mac: String(config?.mac ?? '') };
    this.sourceId = sourceId;
    this.token = null;
    this.tokenTimestamp = 0;
    this.random = randomHex(20);
    const identity = deviceIdentity(this.config.mac);
    this.serial = identity.serial;
    this.deviceId = identity.deviceId;
    this.deviceId2 = identity.deviceId2;
    this.signature = identity.signature;
    this.hwVersion2 = identity.hwVersion2;
    this.pageOffset = null;
    this.searchWildcards = null;
  }

  isStalkerPortalEndpoint() {
    return this.config.baseUrl.includes('/stalker_portal');
  }

  getHeaders(withAuth = false, tokenInCookie = true) {
    const headers = {
      Accept: '*/*',
      'User-Agent': STB_USER_AGENT,
      Referer: `${this.config.baseUrl}/stalker_portal/c/index.html`,
      'Accept-Language': 'en-US,en;q=0.5',
      Pragma: 'no-cache',
      'X-User-Agent': 'Model: MAG250; Link: WiFi',
      Connection: 'keep-alive',
    };
    if (withAuth && this.token) headers.Authorization = `Bearer ${this.token}`;
    const mac = this.isStalkerPortalEndpoint() ? encodeURIComponent(this.config.mac) : this.config.mac;
    headers.Cookie = `mac=${mac}; stb_lang=en; timezone=${timeZone()}`;
    if (tokenInCookie && this.token) headers.Cookie += `; token=${this.token}`;
    return headers;
  }

  sanitizeStreamUrl(url) {
    return sanitizeStreamUrl(url, this.config.baseUrl);
  }

  resolvePosterUrl(path) {
    return resolvePosterUrl(path, this.config.baseUrl);
  }

  // The MAC identifies the subscription and the token is a session secret:
  // neither may travel in an error text (a shell error can quote the URL).
  scrub(message) {
    let text = String(message ?? '');
    const secrets = [this.token, this.config.mac, encodeURIComponent(this.config.mac)];
    for (const secret of secrets) {
      if (secret) text = text.split(secret).join('***');
    }
    return redactText(text);
  }

  #scrubbed(error) {
    const wrapped = new Error(this.scrub(error instanceof Error ? error.message : error));
    if (error?.name === 'AbortError') wrapped.name = 'AbortError';
    return wrapped;
  }

  async fetchWithTimeout(url, { headers = undefined, method = 'GET', timeout = 30_000 } = {}) {
    const controller = new AbortController();
    const timer = timeout > 0 ? setTimeout(() => controller.abort(), timeout) : null;
    try {
      // Streamed, the shell answers as soon as the head is in.
      const response = await shellFetch(url, {
        method,
        headers,
        signal: controller.signal,
        connectTimeout: CONNECT_TIMEOUT_MS,
        timeout: TOTAL_TIMEOUT_MS,
        stream: true,
      });
      clearTimeout(timer);
      const text = await response.text();
      return { ok: response.ok, status: response.status, statusText: response.statusText, text };
    } catch (error) {
      clearTimeout(timer);
      if (error?.name === 'AbortError') throw new Error(`Request timeout after ${timeout}ms`);
      throw this.#scrubbed(error);
    }
  }

  #dropToken() {
    globalTokens.delete(this.sourceId);
    this.token = null;
    this.tokenTimestamp = 0;
  }

  #adoptSharedToken() {
    const shared = globalTokens.get(this.sourceId);
    if (shared) {
      this.token = shared.token;
      this.tokenTimestamp = shared.timestamp;
    }
  }

  async fetchStalker(action, type = 'itv', params = {}, headers = null, isRetry = false) {
    const query = new URLSearchParams({ type, action, JsHttpRequest: '1-xml' });
    for (const [key, value] of Object.entries(params)) {
      if (value !== undefined && value !== null) query.set(key, String(value));
    }
    const search = query.toString();
    const current = this.config.baseUrl;
    const candidates = [current, ...this.fallbackUrls.filter((url) => url !== current)];
    const isLogin = LOGIN_ACTIONS.has(action);
    let lastError = null;
    let refreshed = false;

    for (const candidate of candidates) {
      attempts: for (let attempt = 1; attempt <= ATTEMPTS_PER_CANDIDATE; attempt += 1) {
        let response;
        try {
          response = await this.fetchWithTimeout(`${candidate}?${search}`, {
            headers: headers ?? this.getHeaders(true, true),
            timeout: REQUEST_TIMEOUT_MS,
          });
        } catch (error) {
          lastError = error;
          if (attempt < ATTEMPTS_PER_CANDIDATE) await sleep(RETRY_WAITS_MS[attempt - 1]);
          continue;
        }

        const { status, statusText, text } = response;
        if (status === 401 || status === 403) {
          this.#dropToken();
          if (!isRetry && !isLogin) {
            // One fresh token and one repeat; the repeat's answer or failure is final.
            await this.ensureToken(true);
            return this.fetchStalker(action, type, params, headers, true);
          }
          lastError = new Error(`Stalker API error: ${status} ${statusText}`);
        } else if (status === 404) {
          break attempts;
        } else if (!response.ok) {
          lastError = new Error(`Stalker API error: ${status} ${statusText}`);
        } else if (text.trim() === '') {
          break attempts;
        } else {
          let body;
          try {
            body = JSON.parse(text);
          } catch {
            // An HTML page or garbage: often a lapsed session. Retry once (per
            // call) with a fresh token, else try the next candidate.
            if (this.token && !isRetry && !isLogin && !refreshed) {
              refreshed = true;
              try {
                await this.ensureToken(true);
                return await this.fetchStalker(action, type, params, headers, true);
              } catch {
                // ignored: the next candidate is tried
              }
            }
            break attempts;
          }
          if (candidate !== this.config.baseUrl) this.config.baseUrl = candidate;
          return unwrap(body);
        }
        if (attempt < ATTEMPTS_PER_CANDIDATE) await sleep(RETRY_WAITS_MS[attempt - 1]);
      }
    }
    throw lastError ?? new Error(`Stalker request failed for ${action}`);
  }

  async ensureToken(force = false) {
    const sourceId = this.sourceId;
    if (force) {
      // The refresh in flight (if any) stays registered: clients that are
      // refused at the same moment share it instead of logging in twice.
      this.#dropToken();
    }
    const running = globalRefreshPromises.get(sourceId);
    if (running) {
      await running;
      this.#adoptSharedToken();
      return;
    }
    if (!force) this.#adoptSharedToken();
    if (!force && this.token && nowSeconds() - this.tokenTimestamp <= TOKEN_MAX_AGE_S) return;

    const refresh = (async () => {
      await this.handshake();
      await this.getProfile();
      if (!this.token) throw new Error('Stalker portal refused the device profile');
      globalTokens.set(sourceId, { token: this.token, timestamp: this.tokenTimestamp });
    })();
    globalRefreshPromises.set(sourceId, refresh);
    try {
      await refresh;
    } finally {
      if (globalRefreshPromises.get(sourceId) === refresh) globalRefreshPromises.delete(sourceId);
    }
  }

  async handshake() {
    let attempt = 1;
    while (attempt <= 3) {
      this.random = randomHex(20);
      try {
        const answer = await this.fetchStalker('handshake', 'stb');
        if (answer?.token) {
          this.token = String(answer.token);
          this.tokenTimestamp = nowSeconds();
          return;
        }
      } catch (error) {
        const message = error instanceof Error ? error.message : String(error ?? '');
        const index = this.fallbackUrls.indexOf(this.config.baseUrl);
        if (message.includes('404') && index >= 0 && index + 1 < this.fallbackUrls.length) {
          this.config.baseUrl = this.fallbackUrls[index + 1];
          attempt = 1;
          continue;
        }
        if (attempt >= 3) throw new Error(message || 'Handshake failed');
        await sleep(500 * attempt);
      }
      attempt += 1;
    }
    throw new Error('Handshake failed after all attempts');
  }

  profileParams() {
    return {
      hd: '1',
      ver: STB_VERSION,
      num_banks: '2',
      sn: this.serial,
      stb_type: 'MAG250',
      client_type: 'STB',
      image_version: '218',
      video_out: 'hdmi',
      device_id: this.deviceId,
      device_id2: this.deviceId2,
      signature: this.signature,
      auth_second_step: '1',
      hw_version: '1.7-BD-00',
      not_valid_token: '0',
      metrics: metricsJson({ mac: this.config.mac, serial: this.serial, random: this.random }),
      hw_version_2: this.hwVersion2,
      timestamp: String(Math.floor(nowSeconds())),
      api_signature: '262',
      prehash: '',
    };
  }

  async getProfile() {
    if (!this.token) throw new Error('Cannot get profile without token');
    const stalkerPortal = this.isStalkerPortalEndpoint();
    try {
      const answer = await this.fetchStalker(
        'get_profile',
        'stb',
        stalkerPortal ? this.profileParams() : {},
        this.getHeaders(true, !stalkerPortal),
      );
      if (answer?.token) {
        this.token = String(answer.token);
        this.tokenTimestamp = nowSeconds();
      }
    } catch {
      // Portals differ in what they want here; the handshake token serves
      // unless the portal refused it (which drops the token).
    }
  }

  async testConnection() {
    try {
      await this.handshake();
      await this.getProfile();
      if (!this.token) throw new Error('Stalker portal refused the device profile');
      return { success: true };
    } catch (error) {
      return { success: false, error: this.scrub(error instanceof Error ? error.message : error) || 'Unknown error' };
    }
  }

  #categoryId(genreId) {
    return `${this.sourceId}_${genreId}`;
  }

  async getLiveCategories() {
    await this.ensureToken();
    const genres = strictList(await this.fetchStalker('get_genres', 'itv', CENSORED_KEYS), 'get_genres');
    return genres.map((genre, index) => ({
      category_id: this.#categoryId(genre.id),
      category_name: genre.title,
      source_id: this.sourceId,
      display_order: index,
    }));
  }

  // Channels of a genre flagged adult, page by page. A page failure fails the
  // listing: a partial list would make a sync delete the missing channels.
  async #adultGenreChannels(genreId) {
    const channels = [];
    const seen = new Set();
    for (let page = 1; page <= PAGE_LIMIT; page += 1) {
      const answer = await this.fetchStalker('get_ordered_list', 'itv', {
        genre: genreId,
        force_ch_link_check: '0',
        ...CENSORED_KEYS,
        p: page,
      });
      const items = strictPage(answer, 'get_ordered_list').items;
      if (items.length === 0) break;
      const fresh = items.filter((item) => !seen.has(String(item?.id)));
      // A portal that ignores the page number repeats its first page forever.
      if (fresh.length === 0) break;
      for (const item of fresh) seen.add(String(item?.id));
      channels.push(...fresh);
      if (items.length < LIVE_PAGE_SIZE) break;
    }
    return channels;
  }

  async getLiveStreams() {
    await this.ensureToken();
    const all = strictList(await this.fetchStalker('get_all_channels', 'itv', CENSORED_KEYS), 'get_all_channels');
    const genres = strictList(await this.fetchStalker('get_genres', 'itv'), 'get_genres');

    const categoryOf = new Map(genres.map((genre) => [String(genre.id), this.#categoryId(genre.id)]));
    const adultGenres = genres.filter(
      (genre) =>
        isCensored(genre.censored, 0) ||
        ADULT_GENRE.test(String(genre.title ?? '').toLowerCase()) ||
        ADULT_GENRE.test(String(genre.alias ?? '').toLowerCase()),
    );

    const collected = [...all];
    const forcedAdult = new Set();
    for (const genre of adultGenres) {
      for (const channel of await this.#adultGenreChannels(genre.id)) {
        forcedAdult.add(String(channel.id));
        collected.push(channel);
      }
    }

    const rows = [];
    const kept = new Set();
    for (const channel of collected) {
      if (!channel || typeof channel !== 'object') continue;
      const id = String(channel.id);
      if (kept.has(id)) continue;
      kept.add(id);
      const command = String(channel.cmd || channel.url || '');
      const categoryIds = [];
      for (const genreId of [channel.tv_genre_id, channel.genre_id]) {
        const categoryId = categoryOf.get(String(genreId));
        if (categoryId && !categoryIds.includes(categoryId)) categoryIds.push(categoryId);
      }
      const archive = hasArchive(channel, command);
      const row = {
        stream_id: `${this.sourceId}_${id}`,
        channel_num: channelNumber(channel.number),
        name: channel.name,
        stream_icon: channel.logo || '',
        category_ids: categoryIds,
        direct_url: command.includes('/ch/') ? `stalker_ch:${command}` : this.sanitizeStreamUrl(command),
        source_id: this.sourceId,
        epg_channel_id: channel.xmltv_id ?? '',
        provider_order: rows.length,
        is_adult: isCensored(channel.censored, channel.lock) || forcedAdult.has(id),
        tv_archive: archive,
      };
      if (archive && channel.tv_archive_duration !== undefined && channel.tv_archive_duration !== null) {
        const duration = Number(channel.tv_archive_duration);
        row.tv_archive_duration = Number.isFinite(duration) ? duration : 0;
      }
      rows.push(row);
    }
    return rows;
  }

  async getEpg(hoursAhead = 72, hoursBack = 24) {
    await this.ensureToken();
    try {
      const period = Math.max(hoursAhead, 48);
      const now = Math.floor(nowSeconds());
      const from = now - hoursBack * 3600;
      const to = now + period * 3600;
      let answer;
      try {
        answer = await this.fetchStalker('get_epg_info', 'itv', { period, from, to });
      } catch {
        answer = await this.fetchStalker('get_epg_info', 'itv', { period });
      }
      const data = answer?.data ?? answer;
      const guide = {};
      if (data && typeof data === 'object' && !Array.isArray(data)) {
        for (const [key, list] of Object.entries(data)) {
          if (Array.isArray(list)) guide[`${this.sourceId}_${key}`] = list;
        }
      }
      return guide;
    } catch {
      // The guide import keeps the stored guide when it gets nothing.
      return {};
    }
  }

  async getShortEpg(channelId, size = 10, hoursBack = 24) {
    await this.ensureToken();
    const from = Math.floor(nowSeconds()) - hoursBack * 3600;
    const answer = await this.fetchStalker('get_short_epg', 'itv', { ch_id: channelId, size: Math.max(size, 20), from });
    return safeJsonList(answer);
  }

  async getAccountInfo() {
    await this.ensureToken();
    try {
      const answer = await this.fetchStalker('get_main_info', 'account_info');
      return { mac: answer?.mac || this.config.mac, expiry: answer?.phone };
    } catch {
      return { mac: this.config.mac };
    }
  }

  async #createLink(type, params) {
    return this.sanitizeStreamUrl(linkFrom(await this.fetchStalker('create_link', type, params)));
  }

  async #episodeCommand(reference) {
    const episode = parseEpisodeReference(reference);
    let { seasonId, cmd } = episode;
    const { movieId, episodeId } = episode;
    let series;
    const episodeNumber = integerOf(episodeId);
    const isEpisodeNumber = episodeNumber >= 1 && episodeNumber <= 999;
    if (isEpisodeNumber) series = episodeNumber;

    const seasonText = String(seasonId ?? '');
    const seasonNumber = integerOf(seasonText);
    if (seasonNumber < 100 && !/[:_-]/.test(seasonText)) {
      try {
        const seasons = await this.getSeasons(movieId);
        const season = seasons.find((s) => s.season_number === seasonNumber) ?? seasons[0];
        const first = season?.episodes?.[0];
        if (first) {
          const firstRef = parseEpisodeReference(first.direct_url);
          if (isRealSeasonId(firstRef.seasonId)) {
            seasonId = firstRef.seasonId;
            if (firstRef.cmd) cmd = firstRef.cmd;
          }
        }
      } catch {
        // the reference's own season and command stay
      }
    }

    if (!isEpisodeNumber && episodeId !== undefined && episodeId !== null && episodeId !== '' && seasonId) {
      for (const type of ['vod', 'series']) {
        try {
          const answer = await this.fetchStalker('get_ordered_list', type, {
            movie_id: movieId,
            season_id: seasonId,
            episode_id: episodeId,
            p: '0',
            ...CENSORED_KEYS,
          });
          const items = extractOrderedList(answer).items;
          const item = items.find((it) => String(it?.id) === String(episodeId)) ?? items[0];
          if (item?.cmd) {
            cmd = item.cmd;
            break;
          }
        } catch {
          // try the other type
        }
      }
    }
    if (!cmd) throw new Error('No cmd available for episode resolution');
    return { command: String(cmd), series };
  }

  async #movieCommand(reference) {
    const first = reference.indexOf(':');
    const second = reference.indexOf(':', first + 1);
    const movieId = second < 0 ? reference.slice(first + 1) : reference.slice(first + 1, second);
    const command = second < 0 ? '' : reference.slice(second + 1);
    if (command) return command;
    const answer = await this.fetchStalker('get_ordered_list', 'vod', { movie_id: movieId, p: '1', ...CENSORED_KEYS });
    const items = extractOrderedList(answer).items;
    if (items.length === 0) throw new Error('VOD movie not found');
    const item = items.find((it) => String(it?.id) === movieId) ?? items[0];
    return item?.cmd || `/media/${movieId}.mpg`;
  }

  async #archiveLink(command, catchup) {
    if (command.includes('/play/') || /^https?:\/\//i.test(command)) {
      const address = this.sanitizeStreamUrl(timeshiftAddress(command, catchup));
      return isStreamUrl(address) ? address : null;
    }
    const start = Math.floor(Number(catchup.startTimeMs) / 1000);
    const end = start + Math.floor(Number(catchup.durationMinutes) * 60);
    const { number, candidates } = archiveCandidates(command);
    for (const candidate of candidates) {
      try {
        const url = await this.#createLink('tv_archive', {
          cmd: candidate,
          type: 'tv_archive',
          utc: start,
          lutc: end,
          start,
          end,
          ch_id: number ?? undefined,
          series: catchup.programId ?? undefined,
        });
        // A 1969-12-31 date in the link means the portal lost the start time.
        if (!isTokenOnlyLink(url) && !url.includes('19691231') && isStreamUrl(url)) return url;
      } catch {
        // next candidate
      }
    }
    return null;
  }

  async resolveStreamUrl(cmd, catchup = undefined) {
    await this.ensureToken();
    if (typeof cmd !== 'string' || cmd === '') throw new Error('Invalid cmd parameter');
    let linkType = 'vod';
    let command;
    let series;
    if (cmd.startsWith('stalker_episode:')) {
      ({ command, series } = await this.#episodeCommand(cmd));
    } else if (cmd.startsWith('stalker_vod:')) {
      command = await this.#movieCommand(cmd);
    } else if (cmd.startsWith('stalker_ch:')) {
      linkType = 'itv';
      command = cmd.slice('stalker_ch:'.length);
    } else if (cmd.startsWith('/media/')) {
      command = cmd;
    } else {
      linkType = 'itv';
      command = cmd;
    }

    if (catchup && linkType === 'itv') {
      const archived = await this.#archiveLink(command, catchup);
      if (archived) return archived;
    }

    const url = await this.#createLink(linkType, { cmd: command, type: linkType, series });
    if (!isTokenOnlyLink(url) && isStreamUrl(url)) return url;
    const digits = /\d+/.exec(command)?.[0];
    if (digits) {
      let alternative = null;
      if (command.includes('/media/file_')) alternative = `/media/${digits}.mpg`;
      else if (command.includes('/media/')) alternative = `/media/file_${digits}.mpg`;
      if (alternative && alternative !== command) {
        try {
          const retried = await this.#createLink(linkType, { cmd: alternative, type: linkType, series });
          if (!isTokenOnlyLink(retried) && isStreamUrl(retried)) return retried;
        } catch {
          // reported below
        }
      }
    }
    throw new Error(`create_link returned no URL for cmd ${this.scrub(command)}`);
  }

  // On-demand catalogue and search.

  getVodCategories() {
    return catalogue.getVodCategories(this);
  }

  getSeriesCategories() {
    return catalogue.getSeriesCategories(this);
  }

  fetchOrderedListPages(type, params, concurrency, onProgress) {
    return catalogue.fetchOrderedListPages(this, type, params, concurrency, onProgress);
  }

  fetchOrderedListAllItems(type, params, label) {
    return catalogue.fetchOrderedListAllItems(this, type, params, label);
  }

  getVodStreams(categoryId, onProgress, concurrency = 4) {
    return catalogue.getVodStreams(this, categoryId, onProgress, concurrency);
  }

  getSeriesStreams(categoryId, onProgress, concurrency = 4) {
    return catalogue.getSeriesStreams(this, categoryId, onProgress, concurrency);
  }

  getCategoryItems(categoryId, kind, onProgress, concurrency) {
    return kind === 'vod'
      ? this.getVodStreams(categoryId, onProgress, concurrency)
      : this.getSeriesStreams(categoryId, onProgress, concurrency);
  }

  async getVods() {
    return { categories: await this.getVodCategories(), streams: await this.getVodStreams() };
  }

  async getSeries() {
    return { categories: await this.getSeriesCategories(), streams: await this.getSeriesStreams() };
  }

  getSeasons(seriesRef) {
    return catalogue.getSeasons(this, seriesRef);
  }

  getSeriesInfo(seriesRef) {
    return catalogue.getSeasons(this, seriesRef);
  }

  getEpisodes(seriesRef, seasonId) {
    return catalogue.getEpisodes(this, seriesRef, seasonId);
  }

  searchVod(query, options) {
    return search.searchVod(this, query, options);
  }

  searchSeries(query, options) {
    return search.searchSeries(this, query, options);
  }
}
