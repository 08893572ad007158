const IMDB_ID = /^tt\d{7,8}$/;
export const JELLYFIN_LOOKUP_TIMEOUT_MS = 3000;

// Kept for the page's life: provider ids do not change under a running server.
const cache = new Map();

const positiveInteger = (value) => {
  const number = typeof value === 'string' && /^\d+$/.test(value.trim()) ? Number(value.trim()) : value;
  return Number.isSafeInteger(number) && number > 0 ? number : null;
};

export function parseJellyfinProviderIds(providerIds, productionYear) {
  const ids = providerIds && typeof providerIds === 'object' ? providerIds : {};
  const imdbText = String(ids.Imdb ?? ids.imdb ?? '').trim();
  const tmdbText = String(ids.Tmdb ?? ids.tmdb ?? '').trim();
  return {
    imdbId: IMDB_ID.test(imdbText) ? imdbText : null,
    tmdbId: /^\d+$/.test(tmdbText) ? positiveInteger(tmdbText) : null,
    year: positiveInteger(productionYear),
  };
}

const cacheKey = (server, itemId) => `${String(server ?? '').replace(/\/+$/, '')}|${itemId}`;
export const hasAnyId = (ids) => Boolean(ids && (ids.imdbId || ids.tmdbId || ids.year));

export const cachedJellyfinIds = (server, itemId) => cache.get(cacheKey(server, itemId)) ?? null;

export function rememberJellyfinIds(server, itemId, ids) {
  cache.set(cacheKey(server, itemId), ids);
}

/** The ids of one item, from the cache or the server; null when none are known. */
export async function fetchJellyfinIds(server, apiKey, itemId, { fetchImpl = globalThis.fetch, timeoutMs = JELLYFIN_LOOKUP_TIMEOUT_MS } = {}) {
  const known = cachedJellyfinIds(server, itemId);
  if (known) return known;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const base = String(server ?? '').replace(/\/+$/, '');
    const answer = await fetchImpl(`${base}/Items/${encodeURIComponent(itemId)}`, {
      headers: { 'X-Emby-Token': apiKey },
      signal: controller.signal,
    });
    if (!answer?.ok) return null;
    const item = await answer.json();
    const ids = parseJellyfinProviderIds(item?.ProviderIds, item?.ProductionYear);
    rememberJellyfinIds(server, itemId, ids);
    return ids;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Patches the playing item with late ids, only while it is still the Jellyfin
 * item (or series) they were looked up for.
 */
export function applyJellyfinIds(patchVodInfo, itemId, seriesId, ids) {
  if (!hasAnyId(ids) || typeof patchVodInfo !== 'function') return;
  const patch = {};
  if (ids.imdbId) patch.imdbId = ids.imdbId;
  if (ids.tmdbId) patch.tmdbId = ids.tmdbId;
  if (ids.year) patch.year = String(ids.year);
  patchVodInfo(patch, (current) => current?.source_id === 'jellyfin'
    && (seriesId ? current.jellyfinSeriesId === seriesId : current.jellyfinItemId === itemId));
}
