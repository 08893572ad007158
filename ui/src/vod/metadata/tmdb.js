// TMDB, API version 3. Every call takes the user's read access token first;
// an empty token disables TMDB, and a failed request gives an empty answer
// (a lookup that fails leaves the views with what the library holds).
import { endpoint } from '../../platform/endpoints.js';
import { shellFetch } from '../../platform/shellFetch.js';
import { useSettingsStore } from '../../settings/store.js';
import { METADATA_CACHE_MAX_AGE_MS, createTimedCache } from './cache.js';
import { logLookupFailure } from './log.js';
import { getJson } from './request.js';

export const DEFAULT_TMDB_LANGUAGE = 'en-US';

const tokenOf = (key) => (typeof key === 'string' ? key.trim() : '');
const list = (value) => (Array.isArray(value) ? value : []);

/** The token for trailers and person pages: the active Nuvio profile's TMDB key when it has one, else the setting. */
export function effectiveTmdbKey(profileTmdbSettings, tmdbApiKey) {
  const profileKey = tokenOf(profileTmdbSettings?.apiKey);
  return profileKey !== '' ? profileKey : tokenOf(tmdbApiKey);
}

// The token goes in the Authorization header only, never into an address.
class TmdbClient {
  constructor(key, { fetch, base, language }) {
    this.key = key;
    this.fetch = fetch;
    this.base = base;
    this.language = language;
  }

  get(path, params = {}) {
    const query = new URLSearchParams();
    if (params.language === undefined) query.set('language', this.language());
    for (const [name, value] of Object.entries(params)) {
      if (value !== undefined && value !== null && value !== '') query.set(name, String(value));
    }
    return getJson(this.fetch, `${this.base()}/3${path}?${query}`, {
      what: 'TMDB',
      headers: { Authorization: `Bearer ${this.key}` },
    });
  }
}

const languageOf = (language) => () => tokenOf(language()) || DEFAULT_TMDB_LANGUAGE;

/** Whether the token opens the API's configuration; checked with a client of its own. */
export async function validateTmdbKey(key, {
  fetch = shellFetch,
  base = () => endpoint('tmdb'),
  language = () => useSettingsStore.getState().tmdbLanguage,
} = {}) {
  const token = tokenOf(key);
  if (token === '') return false;
  try {
    await new TmdbClient(token, { fetch, base, language: languageOf(language) }).get('/configuration');
    return true;
  } catch (error) {
    logLookupFailure('TMDB key check', error, [token]);
    return false;
  }
}

/**
 * The TMDB operations over `fetch` (the shell's), `base` () -> the API's
 * address and `language` () -> the language setting. One client is shared
 * and made again only when the token changes; the cached lists are keyed
 * without the token and outlive such a change.
 */
export function createTmdb({ fetch, base, language = () => DEFAULT_TMDB_LANGUAGE, now = Date.now }) {
  const requestLanguage = languageOf(language);
  const cache = createTimedCache({ maxAgeMs: METADATA_CACHE_MAX_AGE_MS, now });
  let shared = null;

  const clientFor = (token) => {
    if (shared?.key !== token) shared = new TmdbClient(token, { fetch, base, language: requestLanguage });
    return shared;
  };

  // Runs one call with the shared client; `empty` () gives the answer for no token or a failure.
  async function attempt(what, key, run, empty) {
    const token = tokenOf(key);
    if (token === '') return empty();
    try {
      return await run(clientFor(token));
    } catch (error) {
      logLookupFailure(`TMDB ${what}`, error, [token]);
      return empty();
    }
  }

  const none = () => null;
  const noList = () => [];
  const noCredits = () => ({ cast: [], crew: [] });
  const idPath = (id) => encodeURIComponent(String(id));

  const details = (kind, append) => (key, id) => attempt(`${kind} details`, key,
    (client) => client.get(`/${kind}/${idPath(id)}`, append ? { append_to_response: append } : {}), none);
  const credits = (kind) => (key, id) => attempt(`${kind} credits`, key, async (client) => {
    const answer = await client.get(`/${kind}/${idPath(id)}/credits`);
    return { cast: list(answer?.cast), crew: list(answer?.crew) };
  }, noCredits);
  const videos = (kind) => (key, id) => attempt(`${kind} videos`, key,
    async (client) => list((await client.get(`/${kind}/${idPath(id)}/videos`))?.results), noList);
  // Logos in every language come with the English ones, so that a view can prefer those.
  const logos = (kind) => (key, id) => attempt(`${kind} images`, key, async (client) => {
    const answer = await client.get(`/${kind}/${idPath(id)}/images`, { include_image_language: 'en,null' });
    return list(answer?.logos);
  }, noList);
  const recommendations = (kind, prefix) => (key, id, page = 1) => {
    const cacheKey = `${prefix}_recommendations_${id}_${page}`;
    return attempt(`${kind} recommendations`, key, async (client) => {
      const cached = cache.get(cacheKey);
      if (cached !== undefined) return cached;
      const results = list((await client.get(`/${kind}/${idPath(id)}/recommendations`, { page }))?.results);
      cache.set(cacheKey, results);
      return results;
    }, noList);
  };

  return {
    searchTmdbMovies: (key, query, year) => attempt('movie search', key,
      async (client) => list((await client.get('/search/movie', { query, year }))?.results), noList),
    searchTmdbTv: (key, query, year) => attempt('TV search', key,
      async (client) => list((await client.get('/search/tv', { query, first_air_date_year: year }))?.results), noList),
    // The metadata editor's search: unlike the lookups above, a failure reaches the caller.
    searchTmdbTitles: async (key, kind, query) => {
      const token = tokenOf(key);
      if (token === '') throw new Error('no TMDB key');
      return list((await clientFor(token).get(kind === 'series' ? '/search/tv' : '/search/movie', { query }))?.results);
    },
    getTmdbMovie: details('movie'),
    getTmdbTv: details('tv', 'external_ids'),
    getTmdbMovieCredits: credits('movie'),
    getTmdbTvCredits: credits('tv'),
    getTmdbMovieVideos: videos('movie'),
    getTmdbTvVideos: videos('tv'),
    getTmdbMovieLogos: logos('movie'),
    getTmdbTvLogos: logos('tv'),
    getTmdbTvSeason: (key, id, seasonNumber) => attempt('TV season', key,
      async (client) => list((await client.get(`/tv/${idPath(id)}/season/${idPath(seasonNumber)}`))?.episodes), noList),
    getTmdbPerson: (key, id) => attempt('person details', key,
      (client) => client.get(`/person/${idPath(id)}`, { append_to_response: 'combined_credits,external_ids' }), none),
    findTmdbPersonId: (key, name) => attempt('person search', key, async (client) => {
      const people = list((await client.get('/search/person', { query: name }))?.results);
      const best = people.reduce((top, person) => (
        top === null || Number(person?.popularity ?? 0) > Number(top.popularity ?? 0) ? person : top), null);
      return best?.id ?? null;
    }, none),
    findTmdbByImdbId: (key, imdbId) => attempt('IMDb find', key, async (client) => {
      const answer = await client.get(`/find/${idPath(imdbId)}`, { external_source: 'imdb_id' });
      return { movie_results: list(answer?.movie_results), tv_results: list(answer?.tv_results) };
    }, () => ({ movie_results: [], tv_results: [] })),
    getTmdbMovieRecommendations: recommendations('movie', 'movies'),
    getTmdbTvRecommendations: recommendations('tv', 'tv'),
    validateTmdbKey: (key) => validateTmdbKey(key, { fetch, base, language }),
  };
}
