// The views' steps that reach outside: resolving and copying a stream
// address, and opening outside pages. A failure leaves one debug line with
// credentials masked, never the raw provider text.
import { debugLog } from '../../platform/debug.js';
import { endpoint } from '../../platform/endpoints.js';
import { resolvePlayUrl } from '../../sources/index.js';
import { errorMessage } from '../../text/redact.js';
import { openExternal } from '../../kit/links.js';

export function logFailure(what, error) {
  debugLog.warn(`[VOD details] ${what} failed: ${errorMessage(error)}`);
}

/** Resolves a stored address and puts it on the clipboard; answers whether it worked. */
export async function copyStreamUrl(sourceId, storedUrl, { resolve = resolvePlayUrl, clipboard = globalThis.navigator?.clipboard } = {}) {
  try {
    const { url } = await resolve(sourceId, storedUrl);
    if (!url || !clipboard) throw new Error('nothing to copy');
    await clipboard.writeText(url);
    return true;
  } catch (error) {
    logFailure('copy stream URL', error);
    return false;
  }
}

export const imdbTitleUrl = (imdbId) => `${endpoint('imdb')}/title/${encodeURIComponent(imdbId)}/`;
export function imdbBornOnUrl(birthday) {
  const [, month, day] = String(birthday).split('-');
  return `${endpoint('imdb')}/search/name/?birth_monthday=${month}-${day}`;
}
export const imdbBornInUrl = (place) => `${endpoint('imdb')}/search/name/?birth_place=${encodeURIComponent(place)}`;
export const openOutside = (url) => openExternal(url);
