// The local library's TMDB client: a shared pacer with retries, a search
// that scores candidates against the parsed title and year, details, the
// match cache in the app key-value store, and the test for doubtful matches.
export const MATCH_CACHE_KEY = 'kemra.local.cache.tmdbMatch.v1';
export const MATCH_MAX_AGE_MS = 2_592_000_000;
export const CACHE_WRITE_INTERVAL_MS = 1_000;
export const PACER_CAPACITY = 40;
export const PACER_STEP_MS = 25;
const RETRY_STATUSES = new Set([429, 500, 502, 503, 504]);
const DEFAULT_LANGUAGE = 'en-US';

/** A key longer than 40 characters with a dot is a read access token, sent as bearer. */
export const isReadToken = (key) => typeof key === 'string' && key.length > 40 && key.includes('.');

function cancelled(signal) {
  const error = new Error('Cancelled');
  error.name = 'AbortError';
  if (signal?.reason instanceof Error) return signal.reason;
  return error;
}

export const isCancellation = (error) => error?.name === 'AbortError';

/** The page's clock: `now()` and `sleep(ms, signal)` that a cancellation ends at once. */
export const realClock = {
  now: () => Date.now(),
  sleep: (ms, signal) => new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(cancelled(signal));
      return;
    }
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    function onAbort() {
      clearTimeout(timer);
      reject(cancelled(signal));
    }
    signal?.addEventListener('abort', onAbort, { once: true });
  }),
};

/** A bucket of `capacity` tokens refilled at `capacity` per second, full at start. */
export function createPacer(clock, capacity = PACER_CAPACITY) {
  let tokens = capacity;
  let last = clock.now();
  return {
    async take(signal) {
      for (;;) {
        if (signal?.aborted) throw cancelled(signal);
        const now = clock.now();
        tokens = Math.min(capacity, tokens + ((now - last) * capacity) / 1000);
        last = now;
        if (tokens >= 1) {
          tokens -= 1;
          return;
        }
        await clock.sleep(PACER_STEP_MS, signal);
      }
    },
  };
}

// Texts compared in scoring and the mismatch test.
function normalizeText(text, collapse = true) {
  const folded = String(text ?? '').toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '')
    .replace(/[^a-z0-9\u3400-\u9fff]+/g, ' ').trim();
  return collapse ? folded.replace(/\s+/g, ' ') : folded;
}
const wordsOf = (text) => normalizeText(text).split(' ').filter(Boolean);
const longWords = (text) => normalizeText(text, false).split(' ').filter((word) => word.length >= 2);
const yearOf = (date) => {
  const year = Number.parseInt(String(date ?? '').slice(0, 4), 10);
  return Number.isFinite(year) ? year : undefined;
};

/** How well one search result fits the asked title and year. */
export function scoreResult(result, query, year, position) {
  const wanted = normalizeText(query);
  const title = result.title ?? result.name;
  const original = result.original_title ?? result.original_name;
  let score = 0;
  if (normalizeText(title) === wanted || normalizeText(original) === wanted) score += 100;
  else {
    const queryWords = wordsOf(query);
    const covers = (text) => {
      const words = new Set(wordsOf(text));
      return queryWords.length > 0 && queryWords.every((word) => words.has(word));
    };
    if (covers(title) || covers(original)) score += 40;
  }
  const released = yearOf(result.release_date ?? result.first_air_date);
  if (year != null && released !== undefined) {
    if (released === Number(year)) score += 20;
    else if (Math.abs(released - Number(year)) === 1) score += 5;
  }
  return score - 0.001 * position;
}

/** Whether a match is doubtful for what the file name says. */
export function isTmdbMismatch(parse, match) {
  if (!match?.tmdbId) return true;
  if (parse?.year != null && match.matchedYear != null && Math.abs(Number(parse.year) - Number(match.matchedYear)) > 1) return true;
  const titleWords = longWords(parse?.title);
  if ((match.matchedTitle || match.originalTitle) && titleWords.length > 0) {
    const known = new Set([...longWords(match.matchedTitle), ...longWords(match.originalTitle)]);
    if (!titleWords.some((word) => known.has(word))) return true;
  }
  return false;
}

const positive = (value) => (typeof value === 'number' && value > 0 ? value : undefined);
const imdbOf = (details) => [details?.imdb_id, details?.external_ids?.imdb_id].find((id) => typeof id === 'string' && id.startsWith('tt'));

/**
 * deps: `fetch(url, init)` (Response-like), `apiBase()` and `imageBase()`
 * (service addresses), `language()`, `kv` ({read(key) async, write(key, text)})
 * for the match cache, `storage` (local storage) for the detail caches,
 * `clock` ({now, sleep}), `timers` ({setTimeout, clearTimeout}).
 */
export function createLocalTmdb({
  fetch, apiBase, imageBase, language = () => DEFAULT_LANGUAGE, kv = null, storage = null, clock = realClock,
  timers = globalThis,
}) {
  const pacer = createPacer(clock);
  const lang = () => (String(language() ?? '').trim() || DEFAULT_LANGUAGE);
  const image = (size, path) => (path ? `${imageBase()}/t/p/${size}${path}` : undefined);

  function request(path, params, key) {
    const query = new URLSearchParams();
    for (const [name, value] of Object.entries(params)) if (value != null && value !== '') query.set(name, String(value));
    const headers = { 'Content-Type': 'application/json' };
    if (isReadToken(key)) headers.Authorization = `Bearer ${key}`;
    else query.set('api_key', key);
    return { url: `${apiBase()}/3${path}?${query}`, headers };
  }

  /** A paced request with retries on network errors and busy answers; answers the last response. */
  async function tmdbFetch(url, options = {}, retries = 3) {
    const { signal } = options;
    for (let attempt = 0; ; attempt += 1) {
      await pacer.take(signal);
      // Each request gets a signal of its own that the shared one aborts, so
      // the thousands of requests of one scan leave no listeners behind on it.
      const own = new AbortController();
      const relay = () => own.abort(signal.reason);
      if (signal?.aborted) own.abort(signal.reason);
      signal?.addEventListener('abort', relay, { once: true });
      let response;
      try {
        response = await fetch(url, { ...options, signal: own.signal });
      } catch (error) {
        if (signal?.aborted || isCancellation(error)) throw cancelled(signal);
        if (attempt >= retries) throw error;
        await clock.sleep(500 * 2 ** attempt, signal);
        continue;
      } finally {
        signal?.removeEventListener('abort', relay);
      }
      if (!RETRY_STATUSES.has(response.status) || attempt >= retries) return response;
      const after = Number(response.headers?.get?.('retry-after') ?? response.headers?.['retry-after']);
      await clock.sleep(after > 0 ? after * 1000 : 500 * 2 ** attempt, signal);
    }
  }

  async function getJson(path, params, key, signal, { paced = true } = {}) {
    const { url, headers } = request(path, params, key);
    const response = paced ? await tmdbFetch(url, { headers, signal }) : await fetch(url, { headers, signal });
    if (!response.ok) return null;
    return response.json();
  }

  // The match cache -----------------------------------------------------

  let cache = null;
  let cacheLoading = null;
  let writeTimer = null;
  let lastWrite = -Infinity;

  function loadCache() {
    if (cache) return Promise.resolve(cache);
    cacheLoading ??= Promise.resolve(kv?.read(MATCH_CACHE_KEY)).catch(() => null).then((text) => {
      let stored = {};
      try {
        const value = text ? JSON.parse(text) : {};
        if (value && typeof value === 'object' && !Array.isArray(value)) stored = value;
      } catch {
        stored = {};
      }
      cache ??= new Map(Object.entries(stored));
      return cache;
    });
    return cacheLoading;
  }

  const fresh = (item) => item && typeof item.ts === 'number' && clock.now() - item.ts <= MATCH_MAX_AGE_MS;

  function writeCache() {
    writeTimer = null;
    lastWrite = clock.now();
    for (const [key, item] of cache) if (!fresh(item)) cache.delete(key);
    Promise.resolve(kv?.write(MATCH_CACHE_KEY, JSON.stringify(Object.fromEntries(cache)))).catch(() => {});
  }

  // At most one write a second: a change soon after a write waits for the next slot.
  function scheduleWrite() {
    if (writeTimer !== null) return;
    const wait = Math.max(0, lastWrite + CACHE_WRITE_INTERVAL_MS - clock.now());
    writeTimer = timers.setTimeout(writeCache, wait);
  }

  function cacheGet(keys) {
    for (const key of keys) {
      const item = cache.get(key);
      if (fresh(item)) return item.value;
    }
    return undefined;
  }

  function cachePut(key, value) {
    cache.set(key, { value, ts: clock.now() });
    scheduleWrite();
  }

  const withLegacy = (key) => (lang() === DEFAULT_LANGUAGE ? [key, key.slice(0, key.lastIndexOf('|'))] : [key]);
  const searchKey = (type, title, year) => `${type}|${String(title ?? '').toLowerCase().trim()}|${year ?? ''}|${lang()}`;
  const idKey = (type, id) => `id|${type}|${id}|${lang()}`;

  async function clearMatchCache() {
    await loadCache();
    cache.clear();
    scheduleWrite();
  }

  async function forgetSearch(type, title, year) {
    await loadCache();
    const prefix = `${type}|${String(title ?? '').toLowerCase().trim()}|${year ?? ''}`;
    for (const key of [...cache.keys()]) if (key === prefix || key.startsWith(`${prefix}|`)) cache.delete(key);
    scheduleWrite();
  }

  async function forgetId(type, id) {
    await loadCache();
    const prefix = `id|${type}|${id}`;
    for (const key of [...cache.keys()]) if (key === prefix || key.startsWith(`${prefix}|`)) cache.delete(key);
    scheduleWrite();
  }

  // Search and details --------------------------------------------------

  async function details(key, id, mediaPath, signal) {
    try {
      return await getJson(`/${mediaPath}/${id}`, { append_to_response: 'external_ids', language: lang() }, key, signal);
    } catch (error) {
      if (isCancellation(error)) throw error;
      return null;
    }
  }

  async function searchTmdb(key, title, year, type, signal) {
    const mediaPath = type === 'show' ? 'tv' : 'movie';
    const params = { query: title, include_adult: 'false', language: lang() };
    const withYear = year != null ? { ...params, [mediaPath === 'movie' ? 'year' : 'first_air_date_year']: year } : params;
    let results = (await getJson(`/search/${mediaPath}`, withYear, key, signal))?.results ?? [];
    if (results.length === 0 && year != null) results = (await getJson(`/search/${mediaPath}`, params, key, signal))?.results ?? [];
    if (!Array.isArray(results) || results.length === 0) return {};
    let best = null;
    let bestScore = -Infinity;
    results.forEach((result, index) => {
      const score = scoreResult(result, title, year, index);
      if (score > bestScore) {
        best = result;
        bestScore = score;
      }
    });
    const extra = await details(key, best.id, mediaPath, signal);
    const runtime = mediaPath === 'movie' ? positive(extra?.runtime) : positive(extra?.episode_run_time?.[0]);
    return {
      tmdbId: best.id,
      imdbId: imdbOf(extra),
      poster: image('w342', best.poster_path),
      backdrop: image('w1280', extra?.backdrop_path ?? best.backdrop_path),
      matchedTitle: best.title ?? best.name,
      originalTitle: best.original_title ?? best.original_name,
      matchedYear: yearOf(best.release_date ?? best.first_air_date),
      overview: best.overview,
      rating: positive(extra?.vote_average) ?? positive(best.vote_average),
      runtime,
    };
  }

  /** A cached search; a fresh result is stored only when it passes the mismatch test. */
  async function searchTmdbCached(key, title, year, type, parse, signal) {
    await loadCache();
    const cacheKey = searchKey(type, title, year);
    const hit = cacheGet(withLegacy(cacheKey));
    if (hit) return hit;
    const match = await searchTmdb(key, title, year, type, signal);
    if (match.tmdbId && !isTmdbMismatch(parse ?? { title, year }, match)) cachePut(cacheKey, match);
    return match;
  }

  async function detailsTmdbCached(key, id, type, signal) {
    await loadCache();
    const cacheKey = idKey(type, id);
    const hit = cacheGet(withLegacy(cacheKey));
    if (hit) return hit;
    const mediaPath = type === 'show' ? 'tv' : 'movie';
    const found = await details(key, id, mediaPath, signal);
    if (!found) return {};
    const match = {
      tmdbId: found.id ?? id,
      imdbId: imdbOf(found),
      poster: image('w342', found.poster_path),
      backdrop: image('w1280', found.backdrop_path),
      matchedTitle: found.title ?? found.name,
      originalTitle: found.original_title ?? found.original_name,
      matchedYear: yearOf(found.release_date ?? found.first_air_date),
      overview: found.overview,
      rating: positive(found.vote_average),
      runtime: mediaPath === 'movie' ? positive(found.runtime) : positive(found.episode_run_time?.[0]),
    };
    if (match.matchedTitle || match.poster || match.overview) cachePut(cacheKey, match);
    return match;
  }

  // Detail-view lookups -------------------------------------------------

  const memory = new Map();
  function cachedList(keys, load) {
    for (const key of keys) {
      const known = memory.get(key);
      if (known?.length) return Promise.resolve(known);
      try {
        const stored = JSON.parse(storage?.getItem(key) ?? 'null');
        if (Array.isArray(stored) && stored.length > 0) {
          memory.set(keys[0], stored);
          return Promise.resolve(stored);
        }
      } catch {
        // an unreadable copy is fetched again
      }
    }
    return load().then((list) => {
      if (list.length > 0) {
        memory.set(keys[0], list);
        try {
          storage?.setItem(keys[0], JSON.stringify(list));
        } catch {
          // the memory copy serves this page
        }
      }
      return list;
    }, () => []);
  }

  function fetchTmdbCast(key, type, id, signal) {
    const mediaPath = type === 'show' || type === 'tv' ? 'tv' : 'movie';
    const base = `kemra.local.cache.cast.${mediaPath}_${id}`;
    const keys = lang() === DEFAULT_LANGUAGE ? [`${base}_${lang()}`, base] : [`${base}_${lang()}`];
    return cachedList(keys, async () => {
      const body = await getJson(`/${mediaPath}/${id}/credits`, { language: lang() }, key, signal);
      return (body?.cast ?? []).slice(0, 20).map((person) => ({
        id: person.id, name: person.name, character: person.character ?? '', profile: image('w185', person.profile_path) ?? null,
      }));
    });
  }

  function fetchTmdbSeason(key, showId, season, signal) {
    const base = `kemra.local.cache.season.${showId}_s${season}`;
    const keys = lang() === DEFAULT_LANGUAGE ? [`${base}_${lang()}`, base] : [`${base}_${lang()}`];
    return cachedList(keys, async () => {
      const body = await getJson(`/tv/${showId}/season/${season}`, { language: lang() }, key, signal);
      return (body?.episodes ?? []).map((ep) => ({
        episode_number: ep.episode_number, name: ep.name, overview: ep.overview, still_path: ep.still_path, runtime: ep.runtime,
        vote_average: ep.vote_average ?? 0, air_date: ep.air_date,
      }));
    });
  }

  // Identify: direct requests, no pacer, no retries -----------------------

  async function identifySearch(key, query, mediaType, signal) {
    const body = await getJson(`/search/${mediaType}`, { query, include_adult: 'false', language: lang() }, key, signal, { paced: false });
    return (body?.results ?? []).slice(0, 20).map((result) => ({
      id: result.id,
      title: result.title ?? result.name,
      year: yearOf(result.release_date ?? result.first_air_date),
      thumb: image('w185', result.poster_path) ?? null,
      poster: image('w342', result.poster_path) ?? null,
      backdrop: image('w1280', result.backdrop_path) ?? null,
      rating: result.vote_average,
      overview: result.overview,
    }));
  }

  async function identifyDetails(key, id, mediaType, signal) {
    try {
      const found = await getJson(`/${mediaType}/${id}`, { append_to_response: 'external_ids', language: lang() }, key, signal, { paced: false });
      return {
        imdbId: imdbOf(found),
        runtime: mediaType === 'movie' ? positive(found?.runtime) : positive(found?.episode_run_time?.[0]),
      };
    } catch (error) {
      if (isCancellation(error)) throw error;
      return {};
    }
  }

  return {
    tmdbFetch, searchTmdbCached, detailsTmdbCached, clearMatchCache, forgetSearch, forgetId, fetchTmdbCast, fetchTmdbSeason,
    identifySearch, identifyDetails, flushMatchCache: () => {
      if (writeTimer !== null) {
        timers.clearTimeout(writeTimer);
        writeCache();
      }
    },
  };
}
