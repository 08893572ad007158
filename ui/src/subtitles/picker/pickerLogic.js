// The subtitle picker's decisions apart from its drawing: the title it
// searches for, the search cache, the names of downloaded files, the
// languages and labels of loaded tracks, and finding a loaded file's track.
import { pathInside } from '../../text/fileName.js';
import { languageCodeForName } from '../languages.js';

export const CACHE_MS = 5 * 60 * 1000;
export const SUBTITLES_FOLDER = 'subtitles';

const QUALITY_TAG = String.raw`(?:\d{3,4}p|[48]k|web-?dl|bluray|brrip|hdrip|dvdrip|hdtv|hevc|x264|x265|aac|ac3|mp3|dts|atmos)`;
const LANGUAGE_PREFIX = /^[A-Za-z\u0400-\u04ff]{2,4}(?:\/[A-Za-z\u0400-\u04ff]{2,4})*\s*-\s*/;
const TRAILING = [
  /\s*-\s*(?:19|20)\d{2}\s*$/,
  /\s*[([](?:19|20)\d{2}[)\]]\s*$/,
  /\s+(?:19|20)\d{2}\s*$/,
  new RegExp(String.raw`\s*-\s*${QUALITY_TAG}\s*$`, 'i'),
  /\s*\[[^\]]*\]\s*$/,
];

/** The title a provider is searched with: no language prefix, year, quality tag or bracketed parts. */
export function cleanTitle(raw) {
  let title = String(raw ?? '').trim().replace(LANGUAGE_PREFIX, '');
  let before;
  do {
    before = title;
    for (const pattern of TRAILING) title = title.replace(pattern, '');
  } while (title !== before);
  return title.replace(/\([^)]*\)/g, ' ').replace(/(^|\s)4K(?=\s|$)/g, ' ').replace(/\s+/g, ' ').trim();
}

export const cacheKey = (title, year, season, language) => [cleanTitle(title), year ?? '', season ?? '', language ?? ''].join('|');

/** One page-wide record of the last search; valid for five minutes. */
export function createSearchCache(now = Date.now) {
  let record = null;
  return {
    read(key) {
      return record && record.key === key && now() - record.time < CACHE_MS ? record : null;
    },
    write(key, fields) {
      record = { ...fields, key, time: now() };
    },
    clear() { record = null; },
  };
}

export const searchCache = createSearchCache();

/** One part of a downloaded file's name: letters, digits and "_" only, "unknown" when nothing is left. */
export function namePart(text, limit) {
  const part = String(text ?? '').replace(/__/g, '_').replace(/\s/g, '_').replace(/[^\p{L}\p{N}_]/gu, '').slice(0, limit);
  return part === '' ? 'unknown' : part;
}

const extensionOf = (fileName) => (/\.vtt$/i.test(String(fileName ?? '')) ? 'vtt' : 'srt');

/**
 * The path of a downloaded subtitle inside `folder`: every part, the
 * provider's ids included, passes the name rule, and the result must stay
 * inside the folder. Answers {ok, value} or {ok: false, error}.
 */
export function downloadedFilePath(folder, provider, { release, fileName, language, id }) {
  const parts = provider === 'opensubtitles'
    ? ['opensubtitles', namePart(release, 40), namePart(language, 10), namePart(id, 40)]
    : ['subsource', namePart(release, 40), namePart(String(fileName ?? '').replace(/\.(srt|vtt)$/i, ''), 40), namePart(language, 10), namePart(id, 40)];
  return pathInside(folder, [`${parts.join('__')}.${extensionOf(fileName)}`]);
}

const baseName = (path) => String(path ?? '').split(/[/\\]/).pop();
const isJellyfinFile = (track) => {
  const path = String(track?.['external-filename'] ?? '');
  return baseName(path).startsWith('jf-') || path.includes('kemra-jellyfin-subs');
};

/** A language given as a code or an English name, as its two-letter code. */
export function twoLetter(language) {
  const text = String(language ?? '').trim();
  return text === '' ? '' : languageCodeForName(text);
}

/** The language of a loaded track, from the downloaded file's name where it has one. */
export function trackLanguage(track, jellyfinTracks = []) {
  const name = baseName(track?.['external-filename']);
  const parts = name.replace(/\.[^.]+$/, '').split('__');
  if (track?.external && name.startsWith('stremio__') && parts[4]) return twoLetter(parts[4]);
  if (track?.external && (name.startsWith('subsource__') || name.startsWith('opensubtitles__')) && parts[2]) {
    return twoLetter(name.startsWith('subsource__') ? parts[3] ?? parts[2] : parts[2]);
  }
  if (track?.external && isJellyfinFile(track)) {
    const announced = jellyfinTracks.filter((entry) => entry?.isExternal);
    return twoLetter(track.lang || (announced.length === 1 ? announced[0].lang : ''));
  }
  return twoLetter(track?.lang);
}

/**
 * Adds a file and selects its track once the player lists it: up to
 * `attempts` reads `delayMs` apart; the track's file name must equal the
 * path exactly. Answers the selected track's id, or null.
 */
export async function loadSubtitleFile(bridge, path, { attempts = 10, delayMs = 150, sleep, log = () => {} } = {}) {
  const wait = sleep ?? ((ms) => new Promise((resolve) => setTimeout(resolve, ms)));
  await bridge.addSubtitleFile(path);
  log('load', `added ${path}`);
  for (let attempt = 0; attempt < attempts; attempt += 1) {
    if (attempt > 0) await wait(delayMs);
    const tracks = await bridge.getTrackList();
    const track = (Array.isArray(tracks) ? tracks : []).find((entry) => entry?.type === 'sub' && entry.external
      && entry['external-filename'] === path);
    if (track) {
      await bridge.setSubtitleTrack(track.id, { userInitiated: true });
      log('select', `selected track ${track.id} for ${path}`);
      return track.id;
    }
  }
  log('select', `no matching track found for ${path}`);
  return null;
}

/**
 * The automatic SubSource search: by IMDb id when known (again without it
 * when that finds nothing), the title whose id matches (else the season's
 * series, else the first), then its subtitles in `language`.
 */
export async function autoSearchSubSource(client, { key, title, year, season, imdbId, tmdbId, language }) {
  const query = cleanTitle(title);
  const yearDigits = String(year ?? '').replace(/\D/g, '');
  const imdb = imdbId ? `tt${String(imdbId).replace(/^tt/, '')}` : undefined;
  let found = await client.subsourceSearchTitles(key, query, yearDigits, 'all', season, imdb);
  if (imdb && found.success && found.movies.length === 0) found = await client.subsourceSearchTitles(key, query, yearDigits, 'all', season);
  if (!found.success) return { error: found.error || 'Auto-search failed' };
  if (found.movies.length === 0) return { error: 'No movies found for auto-search.' };
  const movies = found.movies;
  const chosen = movies.find((movie) => (tmdbId && String(movie.tmdbId) === String(tmdbId))
      || (imdb && String(movie.imdbId ?? '').replace(/^tt/, '') === imdb.slice(2)))
    ?? (season ? movies.find((movie) => movie.type === 'tvseries' && Number(movie.season) === Number(season)) : undefined)
    ?? movies[0];
  const listed = await client.subsourceListSubtitles(key, chosen.movieId, language);
  const subtitles = listed.success ? listed.subtitles : [];
  return subtitles.length > 0 ? { view: 'subtitles', movies, chosen, subtitles } : { view: 'titles', movies, chosen, subtitles: [] };
}

const EPISODE_IN_NAME = /S\d{1,2}E(\d{1,2})/i;

/** The episode a result is for: its own number, else the one in its release or file name; null for none. */
export function resultEpisode(row) {
  const own = Number(row?.episodeNumber);
  if (Number.isInteger(own) && own > 0) return own;
  const names = [row?.release, row?.fileName, ...(Array.isArray(row?.releaseInfo) ? row.releaseInfo : [row?.releaseInfo])];
  for (const name of names) {
    const found = typeof name === 'string' ? EPISODE_IN_NAME.exec(name) : null;
    if (found) return Number(found[1]);
  }
  return null;
}

/** The episodes found among the results, in order. */
export const resultEpisodes = (rows) => [...new Set(rows.map(resultEpisode).filter((episode) => episode !== null))].sort((a, b) => a - b);
