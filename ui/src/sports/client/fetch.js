// The one road to the sports service: a response cache, one shared request per
// address in flight, the second host tried when the first refuses, and every
// failure answered as null.
import { endpoint } from '../../platform/endpoints.js';
import { shellFetch } from '../../platform/shellFetch.js';

export const DEFAULT_TTL_MS = 30_000;
// A request still unanswered by then ends as a failure, so that a stalled
// connection cannot hold its address (and the pollers waiting on it) for good.
export const REQUEST_TIMEOUT_MS = 20_000;
export const MAX_CACHED_RESPONSES = 500;

const HEADERS = Object.freeze({
  'User-Agent': 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/122.0.0.0 Safari/537.36',
  Accept: 'application/json, text/plain, */*',
});

/** The address with the second host's base replaced by the first's. */
export function normalizeSportsUrl(url) {
  return String(url).replace(endpoint('espn_site_web'), endpoint('espn_site'));
}

function retryAddress(url) {
  const primary = endpoint('espn_site');
  const onPrimary = url === primary || url.startsWith(`${primary}/`) || url.startsWith(`${primary}?`);
  return onPrimary ? `${endpoint('espn_site_web')}${url.slice(primary.length)}` : url;
}

const refused = (response) => !response.ok && (response.status === 403 || response.status === 0);

/**
 * A fetcher with its own caches. `fetch` is the shell's HTTP service (or a
 * stand-in), `now` the clock in milliseconds.
 */
export function createSportsFetcher({
  fetch = shellFetch,
  now = () => Date.now(),
  timeoutMs = REQUEST_TIMEOUT_MS,
  maxEntries = MAX_CACHED_RESPONSES,
} = {}) {
  const cache = new Map();
  const inFlight = new Map();

  function remember(key, data, ttlMs) {
    const at = now();
    for (const [cachedKey, entry] of cache) {
      if (entry.expiresAt <= at) cache.delete(cachedKey);
    }
    cache.delete(key);
    cache.set(key, { data, expiresAt: at + ttlMs });
    // Map order is insertion order: the oldest answers go first.
    for (const oldest of cache.keys()) {
      if (cache.size <= maxEntries) break;
      cache.delete(oldest);
    }
  }

  async function request(key, ttlMs, signal) {
    const options = { method: 'GET', headers: HEADERS, signal };
    let response = await fetch(key, options);
    if (refused(response)) {
      try {
        const retried = await fetch(retryAddress(key), options);
        if (retried.ok) response = retried;
      } catch {
        // The first answer stands.
      }
    }
    if (!response.ok) return null;
    const data = JSON.parse(await response.text());
    if (!signal.aborted) remember(key, data, ttlMs);
    return data;
  }

  function start(key, ttlMs) {
    const controller = new AbortController();
    let timer = null;
    const expired = new Promise((resolve) => {
      timer = setTimeout(() => {
        controller.abort();
        resolve(null);
      }, timeoutMs);
    });
    const answered = request(key, ttlMs, controller.signal).catch(() => null);
    return Promise.race([answered, expired]).finally(() => {
      clearTimeout(timer);
      inFlight.delete(key);
    });
  }

  /**
   * The parsed answer of the address, or null on any failure; never throws.
   * Options: `ttlMs` (default 30 s) and `quiet` (a miss is expected; no log
   * is written either way, the flag only says so).
   */
  function fetchSportsJson(url, { ttlMs = DEFAULT_TTL_MS } = {}) {
    let key;
    try {
      key = normalizeSportsUrl(url);
    } catch {
      return Promise.resolve(null);
    }
    const hit = cache.get(key);
    if (hit && hit.expiresAt > now()) return Promise.resolve(hit.data);
    if (inFlight.has(key)) return inFlight.get(key);
    const pending = start(key, ttlMs);
    inFlight.set(key, pending);
    return pending;
  }

  return {
    fetchSportsJson,
    /** Entries held, for benchmarks and tests. */
    cacheSize: () => cache.size,
    inFlightCount: () => inFlight.size,
  };
}

const pageFetcher = createSportsFetcher();

/** The page's one fetcher: see `createSportsFetcher`. */
export const fetchSportsJson = pageFetcher.fetchSportsJson;
export const sportsResponseCacheSize = pageFetcher.cacheSize;
