// Reading item ids out of stream URLs and out of the web client's pages.
import { noDashes } from './client.js';

const ITEM_ID = /^[0-9a-f-]{8,}$/i;

/** The first "Videos/<id>" or "Audio/<id>" pair of a URL's path: {type, itemId} or null. */
export function findMediaSegment(url) {
  if (typeof url !== 'string') return null;
  const segments = url.split(/[?#]/)[0].split('/');
  for (let i = 0; i < segments.length - 1; i += 1) {
    const name = segments[i].toLowerCase();
    if ((name === 'videos' || name === 'audio') && ITEM_ID.test(segments[i + 1])) {
      return { type: name === 'videos' ? 'Videos' : 'Audio', itemId: noDashes(segments[i + 1]) };
    }
  }
  return null;
}

function hashParameter(hash, name) {
  const query = hash.includes('?') ? hash.slice(hash.indexOf('?') + 1) : '';
  for (const part of query.split('&')) {
    const [key, ...rest] = part.split('=');
    if (key === name && rest.length) {
      const raw = rest.join('=');
      try {
        return decodeURIComponent(raw);
      } catch {
        return raw;
      }
    }
  }
  return '';
}

const normalise = (id) => (id ? noDashes(id).toLowerCase() : null);

/** The item a page element belongs to: its page's data attributes, the hash, a playing media element, the request hint. */
export function resolveContextItemId(element, { doc, location, hintItemId = null }) {
  const page = element?.closest?.('[data-role="page"], .page');
  const fromPage = page?.getAttribute('data-itemid') || page?.getAttribute('data-id');
  if (fromPage) return normalise(fromPage);
  const fromHash = hashParameter(location?.hash ?? '', 'id');
  if (fromHash) return normalise(fromHash);
  for (const media of doc?.querySelectorAll?.('video, audio') ?? []) {
    const segment = findMediaSegment(media.currentSrc || media.getAttribute('src') || '');
    if (segment) return normalise(segment.itemId);
  }
  return normalise(hintItemId);
}
