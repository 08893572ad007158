import { endpoint } from '../../platform/endpoints.js';

export const POSTER_SIZES = Object.freeze({ small: 'w185', medium: 'w342', large: 'w500', original: 'original' });
export const BACKDROP_SIZES = Object.freeze({ small: 'w300', medium: 'w780', large: 'w1280', original: 'original' });
// Fixed sizes of single uses: search thumbnails, cast photos, episode stills, person portraits.
export const IMAGE_SIZES = Object.freeze({ thumbnail: 'w92', castPhoto: 'w185', still: 'w300', portrait: 'h632' });

const NO_IMAGE = new Set(['', '[]', 'null', 'undefined']);
const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;

/**
 * The address of a TMDB image file path at a size ("w342" unless given); a
 * value that already is a full address is returned as it is; nothing for none.
 */
export function tmdbImageUrl(path, size = POSTER_SIZES.medium, base = endpoint('tmdb_images')) {
  if (path === null || path === undefined) return null;
  const text = String(path).trim();
  if (NO_IMAGE.has(text)) return null;
  if (HAS_SCHEME.test(text)) return text;
  return `${base}/t/p/${size}${text.startsWith('/') ? '' : '/'}${text}`;
}
