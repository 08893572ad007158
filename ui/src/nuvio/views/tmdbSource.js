// A folder's TMDB source: a collection, a list, or a discover page.
import { endpoint } from '../../platform/endpoints.js';
import { shellFetch } from '../../platform/shellFetch.js';

const IMAGE = (path, size) => (path ? `${endpoint('tmdb_images')}/t/p/${size}${path}` : undefined);
const PAGE = 20;

/** A TMDB result as a catalog item. */
export function tmdbResultItem(result) {
  const series = Boolean(result.first_air_date || result.name);
  const poster = IMAGE(result.poster_path, 'w500');
  const released = String(result.release_date ?? result.first_air_date ?? '');
  return {
    id: result.imdb_id || (result.id != null ? `tmdb:${result.id}` : `tmdb:${Math.random().toString(36).slice(2)}`),
    type: series ? 'series' : 'movie',
    name: result.name ?? result.title ?? 'Untitled',
    poster,
    background: IMAGE(result.backdrop_path, 'w1280') ?? poster,
    description: result.overview,
    imdbRating: Number(result.vote_average) > 0 ? Number(result.vote_average).toFixed(1) : undefined,
    releaseInfo: released.slice(0, 4) || undefined,
  };
}

/** The source's titles; nothing without a key or on a failure. */
export async function fetchTmdbSourceItems(source, apiKey, { limit = 20, skip = 0, fetch = shellFetch } = {}) {
  const key = String(apiKey ?? '').trim();
  if (!key) return [];
  const headers = { Accept: 'application/json' };
  const query = new URLSearchParams();
  if (key.startsWith('ey')) headers.Authorization = `Bearer ${key}`;
  else query.set('api_key', key);
  let path;
  if (source.tmdbSourceType === 'collection' && source.tmdbId) path = `/3/collection/${source.tmdbId}`;
  else if (source.tmdbId) path = `/3/list/${source.tmdbId}`;
  else {
    path = `/3/discover/${source.mediaType === 'tv' ? 'tv' : 'movie'}`;
    query.set('sort_by', 'popularity.desc');
    query.set('page', String(Math.floor(skip / PAGE) + 1));
  }
  try {
    const response = await fetch(`${endpoint('tmdb')}${path}?${query}`, { method: 'GET', headers });
    if (!response?.ok) return [];
    const answer = await response.json();
    const list = answer?.parts ?? answer?.items ?? answer?.results ?? [];
    return (Array.isArray(list) ? list : []).map(tmdbResultItem).slice(0, limit);
  } catch {
    return [];
  }
}
