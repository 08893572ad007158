// The rating-poster service: the key's tier, its check and the picture
// addresses. The key is one path segment of every address, percent-encoded
// so that a "/" or "?" in it can never reach another path.
import { endpoint } from '../../platform/endpoints.js';
import { shellFetch } from '../../platform/shellFetch.js';
import { logLookupFailure } from './log.js';

const CHECK_TIMEOUT_MS = 15000;
const CHECK_MAX_BODY_BYTES = 64 * 1024;

/** The tier digit of a key of at least 3 characters that begins with "t" and a digit, else null. */
export function rpdbKeyTier(key) {
  if (typeof key !== 'string' || key.length < 3) return null;
  const match = /^t(\d)/.exec(key);
  return match ? Number(match[1]) : null;
}

export const rpdbBackdropsAllowed = (key) => (rpdbKeyTier(key) ?? 0) >= 2;

const segment = (key) => encodeURIComponent(String(key));
const kindOf = (type) => (type === 'series' || type === 'tv' ? 'series' : 'movie');

/** The poster of a TMDB id, type "movie" or "series". */
export function rpdbPosterUrl(key, tmdbId, type, base = endpoint('rpdb')) {
  return `${base}/${segment(key)}/tmdb/poster-default/${kindOf(type)}-${encodeURIComponent(String(tmdbId))}.jpg`;
}

/** The backdrop address, or null for keys below tier 2. */
export function rpdbBackdropUrl(key, tmdbId, type, base = endpoint('rpdb')) {
  if (!rpdbBackdropsAllowed(key)) return null;
  return `${base}/${segment(key)}/tmdb/backdrop-default/${kindOf(type)}-${encodeURIComponent(String(tmdbId))}.jpg`;
}

/**
 * An empty key counts as valid (there is nothing to check); otherwise the
 * service must answer 200 with `valid` true. Any failure: invalid.
 */
export async function validateRpdbKey(key, { base = endpoint('rpdb'), fetch = shellFetch } = {}) {
  if (typeof key !== 'string' || key === '') return true;
  try {
    const response = await fetch(`${base}/${segment(key)}/isValid`, {
      method: 'GET', timeout: CHECK_TIMEOUT_MS, maxBodyBytes: CHECK_MAX_BODY_BYTES,
    });
    if (response.status !== 200) return false;
    const body = await response.json();
    return body?.valid === true;
  } catch (error) {
    logLookupFailure('rating-poster key check', error, [key]);
    return false;
  }
}
