// Stream look-ups, cache and badge texts of the addon source picker.

export const STREAM_CACHE_MS = 5 * 60_000;
const GIB = 1024 ** 3;
const MIB = 1024 ** 2;
export const SIZE_BADGE_COLOR = '#4b5563';

/**
 * The addon stores the picker reaches: the enabled addons of a catalogue
 * ("stremio" or "nuvio"), the stream query over them (with a partial-results
 * callback) and the badge matcher. Without the stores there are no addons and
 * so no streams.
 */
export const addonStreams = {
  enabledAddons: async () => [],
  fetchStreams: async () => [],
  matchBadges: () => [],
};

export function provideAddonStreams(implementation) {
  Object.assign(addonStreams, implementation);
}

const cache = new Map();
export const cacheKey = (source, type, id) => [source, type, id].join(':');

export function cachedStreams(key, now) {
  const entry = cache.get(key);
  return entry && now - entry.time < STREAM_CACHE_MS ? entry.streams : null;
}
export const storeStreams = (key, streams, now) => cache.set(key, { streams, time: now });
export const dropStreams = (key) => cache.delete(key);
export const clearStreamCache = () => cache.clear();

/** "1.5 GB" from one GiB on, else whole MB; null without a size. */
export function sizeLabel(bytes) {
  const size = Number(bytes);
  if (!(size > 0)) return null;
  return size >= GIB ? `${(size / GIB).toFixed(1)} GB` : `${Math.round(size / MIB)} MB`;
}

/** Black on light colours (perceived brightness above 180), else white; 3- and 6-digit hex. */
export function badgeTextColor(color) {
  const hex = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(String(color ?? '').trim())?.[1];
  if (!hex) return '#ffffff';
  const full = hex.length === 3 ? [...hex].map((digit) => digit + digit).join('') : hex;
  const [r, g, b] = [0, 2, 4].map((at) => Number.parseInt(full.slice(at, at + 2), 16));
  return (299 * r + 587 * g + 114 * b) / 1000 > 180 ? '#000000' : '#ffffff';
}

/** The address a stream plays under: its URL, or "infoHash:<hash>[:<fileIdx>]" for a torrent. */
export function streamUrl(stream) {
  if (stream?.url) return stream.url;
  if (!stream?.infoHash) return null;
  const indexed = stream.fileIdx !== undefined && stream.fileIdx !== null;
  return indexed ? `infoHash:${stream.infoHash}:${stream.fileIdx}` : `infoHash:${stream.infoHash}`;
}
