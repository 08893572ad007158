// The rules of a title's stream list that need no screen: what is asked,
// in which order streams stand, which one auto-play takes, and the texts of
// a card and of a download. The Stremio and Nuvio detail views share them.
import { NUVIO_BADGE_KEYS, STREMIO_BADGE_KEYS } from './badges/BadgeSettings.jsx';

/** Settings keys of the Stremio page's stream list, its badges' among them. */
export const STREMIO_STREAM_KEYS = Object.freeze({
  pickerMode: 'stremioStreamPickerMode',
  cacheResults: 'stremioCacheFetchResults',
  cacheMinutes: 'stremioCacheFetchTimeout',
  badges: STREMIO_BADGE_KEYS,
});

/** The Nuvio page's keys; its auto-play has rules of its own, so it names no picker mode. */
export const NUVIO_STREAM_KEYS = Object.freeze({
  pickerMode: null,
  cacheResults: 'nuvioCacheFetchResults',
  cacheMinutes: 'nuvioCacheFetchTimeout',
  badges: NUVIO_BADGE_KEYS,
});

const UNKNOWN_ADDON_POSITION = 999;

/**
 * What the list asks for: a movie (any type but "series") at once, a series
 * only once an episode is chosen. Null while there is nothing to ask.
 */
export function streamRequest(meta, episodeVideo) {
  if (!meta?.id) return null;
  if (meta.type !== 'series') return { type: meta.type || 'movie', id: String(meta.id) };
  return episodeVideo?.id != null ? { type: 'series', id: String(episodeVideo.id) } : null;
}

export const streamCacheKey = (request) => `${request.type}:${request.id}`;

/**
 * Addon streams in the order of their addon in the enabled list (an addon
 * that is not there counts as position 999), each addon's own order kept.
 */
export function sortStreamsByAddon(streams, enabledAddons) {
  const positions = new Map();
  (enabledAddons ?? []).forEach((addon, index) => {
    const name = addon?.manifest?.name;
    if (name != null && !positions.has(name)) positions.set(name, index);
  });
  const position = (stream) => positions.get(stream.addonName) ?? UNKNOWN_ADDON_POSITION;
  return streams
    .map((stream, index) => ({ stream, index, at: position(stream) }))
    .sort((a, b) => a.at - b.at || a.index - b.index)
    .map((entry) => entry.stream);
}

/** The distinct addon names of a list, in alphabetical order. */
export function addonFilterNames(streams) {
  const names = new Set(streams.map((stream) => stream.addonName).filter((name) => typeof name === 'string' && name !== ''));
  return [...names].sort((a, b) => a.localeCompare(b));
}

const trimmed = (value) => (typeof value === 'string' ? value.trim() : '');

/** A card's title: the name, else description, else title; null when the stream has none of them. */
export function streamTitle(stream) {
  return trimmed(stream?.name) || trimmed(stream?.description) || trimmed(stream?.title) || null;
}

/** The line under a named stream's title: its description, else its title. */
export function streamSubtitle(stream) {
  if (!trimmed(stream?.name)) return null;
  return trimmed(stream.description) || trimmed(stream.title) || null;
}

const DOWNLOAD_REFUSED = /^(magnet:|infoHash:)/i;

/** A stream the downloads can fetch: one with an address that is not a torrent's. */
export const canDownloadStream = (stream) => typeof stream?.url === 'string' && stream.url !== '' && !DOWNLOAD_REFUSED.test(stream.url);

/** "Name - S1E2 - Title" for an episode, "Name (2001)" for a movie. */
export function downloadTitle({ meta, episodeVideo, season }) {
  const name = meta?.name ?? '';
  if (episodeVideo) {
    const episodeTitle = trimmed(episodeVideo.title) || trimmed(episodeVideo.name);
    const numbered = `${name} - S${episodeVideo.season ?? season ?? ''}E${episodeVideo.episode ?? ''}`;
    return episodeTitle ? `${numbered} - ${episodeTitle}` : numbered;
  }
  const year = meta?.year ?? null;
  return year ? `${name} (${year})` : name;
}

/** Auto-play's choice among streams in arrival order: the first web-ready one with an address, else the first. */
export function pickAutoPlayStream(arrivals) {
  if (!Array.isArray(arrivals) || arrivals.length === 0) return null;
  return arrivals.find((stream) => stream?.url && !stream.behaviorHints?.notWebReady) ?? arrivals[0];
}

/**
 * Stream results kept for a while: `get` answers a list younger than
 * `maxAgeMs` and forgets an older one.
 */
export function createStreamCache(now = Date.now) {
  const entries = new Map();
  return {
    get(key, maxAgeMs) {
      const entry = entries.get(key);
      if (!entry) return null;
      if (now() - entry.time < maxAgeMs) return entry.streams;
      entries.delete(key);
      return null;
    },
    set: (key, streams) => entries.set(key, { streams, time: now() }),
    delete: (key) => entries.delete(key),
    clear: () => entries.clear(),
  };
}

/** The Stremio page's stream results; the Nuvio page keeps its own. */
export const stremioStreamCache = createStreamCache();

/** Hands a chosen stream to the app root, which plays it. */
export function playAddonStream({ stream, meta, season, episodeVideo, isNuvio = false }) {
  const detail = { stream, meta, season, episodeVideo };
  if (isNuvio) detail.isNuvio = true;
  window.dispatchEvent(new CustomEvent('kemra:stremio-play', { detail }));
}
