import { decodeSubtitleBytes } from './decode.js';

// The OpenSubtitles REST API (version 1): login, logout, search and download.
// A refused login token is renewed once from the login kept in the OS
// credential store; a server error is asked once more after a short pause.
// Every operation answers `{ success, ... }` or `{ success: false, error }`.

export const USER_AGENT = 'Kemra v1.0.0';
export const RETRY_DELAY_MS = 500;
export const MISSING_KEY_TEXT = 'OpenSubtitles API Consumer Key is missing. '
  + 'This build was made without one; a consumer key can be set as openSubtitlesConsumerKey in the settings file.';
export const SESSION_EXPIRED_TEXT = 'OpenSubtitles session expired. Please re-login in Settings → Subtitles.';

const messageOf = (error, fallback) => (error instanceof Error && error.message ? error.message : fallback);
const hasText = (value) => typeof value === 'string' && value.trim() !== '';
const positive = (value) => Number.isFinite(Number(value)) && Number(value) > 0;

// "tt0012345" -> "12345": the API takes IMDb ids as plain numbers.
function imdbNumber(imdbId) {
  const digits = String(imdbId ?? '').replace(/^tt/i, '').replace(/^0+/, '');
  return /^\d+$/.test(digits) ? digits : '';
}

function subtitleHit(element) {
  const attributes = element?.attributes ?? {};
  const file = Array.isArray(attributes.files) ? attributes.files[0] : undefined;
  if (!file || file.file_id === undefined || file.file_id === null) return null;
  const details = attributes.feature_details ?? {};
  const release = attributes.release || file.file_name || attributes.url || 'Subtitle';
  const hit = {
    id: element.id,
    fileId: Number(file.file_id),
    subtitleId: attributes.subtitle_id ?? element.id,
    language: attributes.language || 'en',
    release,
    fileName: file.file_name || `${release}.srt`,
    downloads: attributes.download_count ?? 0,
    rating: attributes.ratings ?? 0,
    hearingImpaired: attributes.hearing_impaired === true,
    seasonNumber: details.season_number,
    episodeNumber: details.episode_number,
    movieName: details.movie_name ?? details.title,
    title: details.title,
  };
  if (attributes.hd !== undefined) hit.hd = attributes.hd;
  if (attributes.fps !== undefined) hit.fps = attributes.fps;
  return hit;
}

/**
 * The client, over its collaborators: `http` (the fetch proxy: `fetch` and
 * `fetchBinary` answering `{ success, data | error }`), `baseUrl()` (the API
 * host), `consumerKey()`, `subtitleSettings()` (the stored subtitle settings),
 * `readCredentials()` (the stored login as [user name, password] or null),
 * `mergeSubtitleSettings(partial)`, `translateError(text)` and `sleep(ms)`.
 */
export function createOpenSubtitlesClient({
  http, baseUrl, consumerKey, subtitleSettings, readCredentials, mergeSubtitleSettings,
  translateError = (text) => text, sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
}) {
  async function request(path, { method, body, token, query } = {}) {
    const key = String(consumerKey() ?? '').trim();
    if (!key) throw new Error(MISSING_KEY_TEXT);
    const url = new URL(`${baseUrl()}/api/v1${path}`);
    for (const [name, value] of Object.entries(query ?? {})) {
      if (value !== null && value !== undefined && value !== '') url.searchParams.set(name, String(value));
    }
    const headers = { Accept: 'application/json', 'Api-Key': key, 'User-Agent': USER_AGENT };
    if (token) headers.Authorization = `Bearer ${token}`;
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const answer = await http.fetch(url.toString(), {
      method: method ?? (body !== undefined ? 'POST' : 'GET'),
      headers,
      ...(body !== undefined ? { body: JSON.stringify(body) } : {}),
    });
    if (!answer?.success) throw new Error(translateError(answer?.error) || 'Request failed');
    if (!answer.data) throw new Error('No response data from fetchProxy');
    let json = null;
    try {
      json = answer.data.json();
    } catch {
      // A body that is not JSON: only the status speaks.
    }
    return { ok: answer.data.ok, status: answer.data.status, json };
  }

  async function ensureOpenSubtitlesToken(settings, force = false) {
    if (!settings) return { token: '', user: null };
    const storedUser = settings.openSubtitlesUser ?? null;
    if (!force) return { token: settings.openSubtitlesToken || '', user: storedUser };
    try {
      const stored = await readCredentials();
      const [username, password] = Array.isArray(stored) ? stored : [];
      if (!hasText(username) || typeof password !== 'string' || password === '') return { token: '', user: storedUser };
      const login = await openSubtitlesLogin(username, password);
      if (!login.success) return { token: '', user: storedUser };
      mergeSubtitleSettings({
        openSubtitlesToken: login.token,
        openSubtitlesUser: login.user,
        openSubtitlesUsername: username.trim(),
      });
      return { token: login.token, user: login.user };
    } catch {
      return { token: '', user: storedUser };
    }
  }

  // Search and download: a refused token is renewed once; a server error is
  // asked again once after a pause. Throws only when no new token comes.
  async function guarded(token, send) {
    let current = token;
    let answer = await send(current);
    if (answer.status === 401 || answer.status === 403) {
      const renewed = await ensureOpenSubtitlesToken(subtitleSettings(), true);
      if (!renewed.token) throw new Error(SESSION_EXPIRED_TEXT);
      current = renewed.token;
      answer = await send(current);
    }
    if (answer.status >= 500) {
      await sleep(RETRY_DELAY_MS);
      answer = await send(current);
    }
    return answer;
  }

  async function openSubtitlesLogin(username, password) {
    if (!hasText(username) || typeof password !== 'string' || password === '') {
      return { success: false, error: 'Username and password are required' };
    }
    const name = username.trim();
    try {
      const answer = await request('/login', { body: { username: name, password } });
      if (!answer.ok || !answer.json?.token) {
        const error = answer.json?.message || answer.json?.error || `Login failed (HTTP ${answer.status})`;
        return { success: false, error };
      }
      const user = answer.json.user ?? {};
      return {
        success: true,
        token: answer.json.token,
        user: {
          username: name, user_id: user.user_id, vip: user.vip, allowed_downloads: user.allowed_downloads, level: user.level,
        },
      };
    } catch (error) {
      return { success: false, error: messageOf(error, 'Login request failed') };
    }
  }

  async function openSubtitlesLogout(token) {
    if (!token) return { success: true };
    try {
      const answer = await request('/logout', { method: 'DELETE', token });
      return answer.ok ? { success: true } : { success: false, error: answer.json?.message || `HTTP ${answer.status}` };
    } catch (error) {
      return { success: false, error: messageOf(error, 'Logout failed') };
    }
  }

  async function openSubtitlesSearch(token, params = {}) {
    if (!token) return { success: false, error: 'Login required to search OpenSubtitles' };
    const { query, languages, type, seasonNumber, episodeNumber, imdbId, tmdbId, year } = params;
    const imdb = imdbNumber(imdbId);
    if (!hasText(query) && !imdb && !positive(tmdbId)) return { success: false, error: 'Search query or ID is required' };
    const episode = type === 'episode';
    const search = {
      query: hasText(query) ? query.trim() : null,
      languages,
      type,
      season_number: positive(seasonNumber) ? seasonNumber : null,
      episode_number: positive(episodeNumber) ? episodeNumber : null,
    };
    if (positive(tmdbId)) search[episode ? 'parent_tmdb_id' : 'tmdb_id'] = tmdbId;
    else if (imdb) search[episode ? 'parent_imdb_id' : 'imdb_id'] = imdb;
    if (positive(year)) search.year = year;
    try {
      const answer = await guarded(token, (current) => request('/subtitles', { token: current, query: search }));
      if (!answer.ok || !Array.isArray(answer.json?.data)) {
        return { success: false, error: answer.json?.message || `Search failed (HTTP ${answer.status})` };
      }
      const subtitles = answer.json.data.map(subtitleHit).filter(Boolean);
      return {
        success: true,
        subtitles,
        totalCount: answer.json.total_count ?? subtitles.length,
        totalPages: answer.json.total_pages ?? 1,
      };
    } catch (error) {
      return { success: false, error: messageOf(error, 'OpenSubtitles search failed') };
    }
  }

  async function fetchLink(link) {
    if (http.fetchBinary) {
      const answer = await http.fetchBinary(link);
      if (!answer?.success) throw new Error(translateError(answer?.error) || 'Download failed');
      return decodeSubtitleBytes(answer.data);
    }
    const answer = await http.fetch(link);
    if (!answer?.success) throw new Error(translateError(answer?.error) || 'Download failed');
    if (!answer.data.ok) throw new Error(`Download failed (HTTP ${answer.data.status})`);
    return answer.data.text;
  }

  async function openSubtitlesDownload(token, fileId) {
    if (!token) return { success: false, error: 'Login required to download subtitles' };
    if (!positive(fileId)) return { success: false, error: 'Invalid subtitle file ID' };
    try {
      const answer = await guarded(token, (current) => request('/download', { token: current, body: { file_id: Number(fileId) } }));
      if (!answer.ok || !answer.json?.link) {
        return { success: false, error: answer.json?.message || `Download request failed (HTTP ${answer.status})` };
      }
      const content = await fetchLink(answer.json.link);
      if (!hasText(content)) return { success: false, error: 'Downloaded subtitle file was empty' };
      return {
        success: true,
        content,
        fileName: answer.json.file_name || `subtitle_${fileId}.srt`,
        remainingDownloads: answer.json.remaining,
      };
    } catch (error) {
      return { success: false, error: messageOf(error, 'Download failed') };
    }
  }

  return { openSubtitlesLogin, openSubtitlesLogout, ensureOpenSubtitlesToken, openSubtitlesSearch, openSubtitlesDownload };
}
