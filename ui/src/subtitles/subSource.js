import { languageNameForCode } from './languages.js';

// The SubSource API (version 1): title search, subtitle list, ZIP download and
// a key check. The user's API key goes in the X-API-Key header of each call.

const NO_KEY = 'No API key configured';
const messageOf = (error, fallback) => (error instanceof Error && error.message ? error.message : fallback);

/** An IMDb reference as "tt" and digits: from a web address, a bare id or a plain number. */
export function normalizeImdbReference(reference) {
  const text = String(reference ?? '').trim();
  if (!text) return '';
  const inAddress = text.match(/title\/(tt\d+)/i);
  if (inAddress) return inAddress[1].toLowerCase();
  const id = text.match(/tt\d+/i);
  if (id) return id[0].toLowerCase();
  return /^\d+$/.test(text) ? `tt${text}` : '';
}

/**
 * The client over `http` (the fetch proxy), `baseUrl()` (the API host) and
 * `translateError(text)`.
 */
export function createSubSourceClient({ http, baseUrl, translateError = (text) => text }) {
  function address(path, query) {
    const url = new URL(`${baseUrl()}/api/v1${path}`);
    for (const [name, value] of Object.entries(query ?? {})) {
      if (value !== null && value !== undefined && value !== '') url.searchParams.set(name, String(value));
    }
    return url.toString();
  }

  async function getJson(key, path, query) {
    const answer = await http.fetch(address(path, query), { headers: { Accept: 'application/json', 'X-API-Key': key } });
    if (!answer?.success) throw new Error(translateError(answer?.error) || 'Network error');
    if (!answer.data) throw new Error('No response data from fetchProxy');
    if (!answer.data.ok) throw new Error(`HTTP ${answer.data.status}: ${answer.data.statusText ?? ''}`);
    const json = answer.data.json();
    if (json?.success === false) throw new Error(json.error || 'API returned success=false');
    return json;
  }

  async function subsourceSearchTitles(key, query, year, type = 'all', season, imdbReference) {
    if (!key) return { success: false, error: NO_KEY };
    const imdb = normalizeImdbReference(imdbReference);
    const search = {
      year: Number.isFinite(Number.parseInt(year, 10)) ? Number.parseInt(year, 10) : null,
      type: type || 'all',
      season: Number(season) > 0 ? Number(season) : null,
      ...(imdb ? { searchType: 'imdb', imdb } : { searchType: 'text', q: query }),
    };
    try {
      const json = await getJson(key, '/movies/search', search);
      return { success: true, movies: Array.isArray(json?.data) ? json.data : [] };
    } catch (error) {
      return { success: false, error: messageOf(error, 'Network error') };
    }
  }

  async function subsourceListSubtitles(key, movieId, language, sort = 'popular') {
    if (!key) return { success: false, error: NO_KEY };
    try {
      const json = await getJson(key, '/subtitles', {
        movieId, language: languageNameForCode(language), sort: sort || 'popular', limit: 50,
      });
      return { success: true, subtitles: Array.isArray(json?.data) ? json.data : [], pagination: json?.pagination };
    } catch (error) {
      return { success: false, error: messageOf(error, 'Network error') };
    }
  }

  async function subsourceDownloadZip(key, subtitleId) {
    if (!key) return { success: false, error: NO_KEY };
    try {
      const answer = await http.fetchBinary(address(`/subtitles/${encodeURIComponent(subtitleId)}/download`), {
        headers: { Accept: 'application/zip', 'X-API-Key': key },
      });
      if (!answer?.success) return { success: false, error: translateError(answer?.error) || 'Binary download failed' };
      return { success: true, data: answer.data };
    } catch (error) {
      return { success: false, error: messageOf(error, 'Download failed') };
    }
  }

  async function validateSubsourceKey(key) {
    if (!key) return false;
    try {
      const answer = await http.fetch(address('/movies/search', { searchType: 'text', q: 'test', type: 'all' }), {
        headers: { Accept: 'application/json', 'X-API-Key': key },
      });
      return Boolean(answer?.success && answer.data?.ok && answer.data.json()?.success === true);
    } catch {
      return false;
    }
  }

  return { subsourceSearchTitles, subsourceListSubtitles, subsourceDownloadZip, validateSubsourceKey };
}
