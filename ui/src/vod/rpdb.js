// RatingPosterDB: the key's tier, its check and the picture addresses. The key
// is one path segment of every address, percent-encoded so that a "/" or "?"
// in it can never reach another path.
import { endpoint } from '../platform/endpoints.js';
import { shellFetch } from '../platform/shellFetch.js';

const CHECK_TIMEOUT_MS = 15000;

/** The tier digit of a key that begins with "t" and a digit, else null. */
export function rpdbTier(key) {
  const match = /^t(\d)/.exec(typeof key === 'string' ? key : '');
  return match ? Number(match[1]) : null;
}

export const backdropsAllowed = (key) => (rpdbTier(key) ?? 0) >= 2;

const segment = (key) => encodeURIComponent(String(key));

/** "movie" or "series" poster of a TMDB id. */
export function rpdbPosterUrl(key, type, tmdbId, base = endpoint('rpdb')) {
  return `${base}/${segment(key)}/tmdb/poster-default/${type === 'series' ? 'series' : 'movie'}-${encodeURIComponent(String(tmdbId))}.jpg`;
}

/** The backdrop address, or null for keys below tier 2. */
export function rpdbBackdropUrl(key, type, tmdbId, base = endpoint('rpdb')) {
  if (!backdropsAllowed(key)) return null;
  return `${base}/${segment(key)}/tmdb/backdrop-default/${type === 'series' ? 'series' : 'movie'}-${encodeURIComponent(String(tmdbId))}.jpg`;
}

/** An empty key counts as valid; otherwise the service must answer 200 with `valid` true. Network errors: invalid. */
export async function isRpdbKeyValid(key, { base = endpoint('rpdb'), fetch = shellFetch } = {}) {
  if (typeof key !== 'string' || key === '') return true;
  try {
    const response = await fetch(`${base}/${segment(key)}/isValid`, { method: 'GET', timeout: CHECK_TIMEOUT_MS });
    if (response.status !== 200) return false;
    const body = await response.json();
    return body?.valid === true;
  } catch {
    return false;
  }
}
