import { endpoint } from '../platform/endpoints.js';
import { shellFetch } from '../platform/shellFetch.js';

const CHECK_TIMEOUT_MS = 15000;

/** Whether TMDB answers a configuration request made with the access token; any failure counts as no. */
export async function isTmdbKeyValid(key, { base = endpoint('tmdb'), fetch = shellFetch } = {}) {
  if (typeof key !== 'string' || key.trim() === '') return false;
  try {
    const response = await fetch(`${base}/3/configuration`, {
      method: 'GET',
      headers: { Authorization: `Bearer ${key.trim()}`, Accept: 'application/json' },
      timeout: CHECK_TIMEOUT_MS,
    });
    return response.ok === true;
  } catch {
    return false;
  }
}
