// The pictures and numbers a card shows for a movie or series row.
import { BACKDROP_SIZES, rpdbPosterUrl, tmdbImageUrl } from '../metadata/index.js';
import { itemRating } from './sorting.js';

/**
 * A card's poster: the rating poster when a poster key is set and the row has
 * a TMDB id, else its own artwork (after the user's overrides), else its TMDB
 * backdrop at the medium size; null when there is none.
 */
export function posterOf(row, type, posterKey) {
  if (posterKey && Number(row?.tmdb_id) > 0) return rpdbPosterUrl(posterKey, row.tmdb_id, type);
  const own = type === 'series' ? row?.cover || row?.stream_icon : row?.stream_icon;
  if (own) return own;
  return tmdbImageUrl(row?.backdrop_path, BACKDROP_SIZES.medium);
}

/** The large backdrop address of a TMDB path (or the address itself when it is one). */
export const largeBackdrop = (path) => tmdbImageUrl(path, BACKDROP_SIZES.large);

/** The rating a card shows with one decimal, or null when none above 0. */
export function ratingText(row) {
  const text = Number.parseFloat(String(row?.rating ?? '').replace(/[^\d.]/g, ''));
  const value = Number.isFinite(text) && text > 0 ? text : itemRating(row);
  return value > 0 ? value.toFixed(1) : null;
}
