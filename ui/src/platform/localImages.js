// Images of the local library (posters and fanart beside the video files)
// reach the page through a read-only route of the app's own scheme, which
// serves .jpg, .png and .webp files under the library's folders only.

export const LOCAL_IMAGE_ROUTE = '/local-image';
const REMOTE = /^(https?:|data:|blob:|asset:|kemra:)/i;

/** A URL the web view can load for an image value: remote URLs as they are, a local file path through the route. */
export function localImageUrl(value) {
  if (typeof value !== 'string' || value === '') return '';
  if (REMOTE.test(value)) return value;
  return `${LOCAL_IMAGE_ROUTE}?path=${encodeURIComponent(value)}`;
}
