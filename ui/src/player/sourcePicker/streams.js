// Stream look-ups and cache of the addon source picker.

export const STREAM_CACHE_MS = 5 * 60_000;

/**
 * The addon stores the picker reaches: the enabled addons of a catalogue
 * ("stremio" or "nuvio"), the stream query over them (with a partial-results
 * callback) and the badge matcher. Without the stores there are no addons and
 * so no streams. `extraStreams` holds, per catalogue, a further source of
 * streams beside the addons: (type, id, {signal, onStreams}) -> streams.
 */
export const addonStreams = {
  enabledAddons: async () => [],
  fetchStreams: async () => [],
  matchBadges: () => [],
  extraStreams: {},
};

export function provideAddonStreams(implementation) {
  const { extraStreams, ...rest } = implementation;
  Object.assign(addonStreams, rest);
  if (extraStreams) addonStreams.extraStreams = { ...addonStreams.extraStreams, ...extraStreams };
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

/** The address a stream plays under: its URL, or "infoHash:<hash>[:<fileIdx>]" for a torrent. */
export function streamUrl(stream) {
  if (stream?.url) return stream.url;
  if (!stream?.infoHash) return null;
  const indexed = stream.fileIdx !== undefined && stream.fileIdx !== null;
  return indexed ? `infoHash:${stream.infoHash}:${stream.fileIdx}` : `infoHash:${stream.infoHash}`;
}
