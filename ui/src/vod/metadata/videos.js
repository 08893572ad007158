import { endpoint } from '../../platform/endpoints.js';

const TRAILER_SITE = 'YouTube';

/** The video site's watch page of a video key. */
export function videoWatchUrl(key, base = endpoint('video_site')) {
  return `${base}/watch?v=${encodeURIComponent(String(key))}`;
}

/** A TMDB video list's trailer: the first trailer on the video site, else its first teaser, else its first video. */
export function pickTrailerUrl(videos) {
  const onSite = (Array.isArray(videos) ? videos : []).filter((video) => video?.site === TRAILER_SITE && video.key);
  const pick = onSite.find((video) => video.type === 'Trailer')
    ?? onSite.find((video) => video.type === 'Teaser')
    ?? onSite[0];
  return pick ? videoWatchUrl(pick.key) : null;
}
