// Reading title, year, season, episode and resolution out of file and folder
// names. Pure functions; the folder-aware reading is parseForFolder.
import { baseName, normalizePath } from './paths.js';

export const VIDEO_EXTENSIONS = ['mkv', 'mp4', 'm4v', 'mov', 'avi', 'wmv', 'webm', 'ts', 'm2ts', 'mpg', 'mpeg', 'flv', 'ogv'];
const VIDEO_EXTENSION_RE = new RegExp(`\\.(?:${VIDEO_EXTENSIONS.join('|')})$`, 'i');

const escapeRe = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
// Whole words: not touching a letter or digit on either side.
const wordsRe = (words, flags = 'gi') => new RegExp(`(?<![A-Za-z0-9])(?:${words.join('|')})(?![A-Za-z0-9])`, flags);

/** Whether a name ends in one of the video extensions. */
export function isVideoFile(name) {
  const text = String(name ?? '');
  const dot = text.lastIndexOf('.');
  const extension = (dot < 0 ? text : text.slice(dot + 1)).toLowerCase();
  return VIDEO_EXTENSIONS.includes(extension);
}

export function stripVideoExtension(name) {
  return String(name ?? '').replace(VIDEO_EXTENSION_RE, '');
}

const EPISODE_MARKER_RE = /\bs(\d{1,2})[\s._-]*e(\d{1,3})\b|\b(\d{1,2})x(\d{1,3})\b|\bseason[\s._-]*(\d{1,2})[\s._-]*(?:episode|ep)[\s._-]*(\d{1,3})\b/i;
const RESOLUTION_RE = /(?<![A-Za-z0-9])(2160p|1080p|720p|480p|4k|uhd)(?![A-Za-z0-9])/i;
const YEAR_WORD_RE = /(?<![A-Za-z0-9])((?:19|20)\d{2})(?![A-Za-z0-9])/;

const SHOW_RELEASE_WORDS = ['1080p', '720p', '2160p', '4k', 'uhd', 'hdr', 'hdr10', 'dv', 'bluray', 'bdrip', 'brrip', 'webrip',
  'web-dl', 'webdl', 'hdtv', 'dvdrip', 'remux', 'x264', 'x265', 'h264', 'h265', 'hevc', 'av1', '10bit', 'atmos', 'ddp', 'dts',
  'ac3', 'aac', 'yify', 'yts', 'rarbg', 'fgt', 'evo', 'psa'].map(escapeRe);
const SHOW_RELEASE_RE = wordsRe(SHOW_RELEASE_WORDS);

const MOVIE_RELEASE_WORDS = ['3d', 'sbs', 'tab', 'hsbs', 'htab', 'mvc', 'HDR', 'HDC', 'UHD', 'UltraHD', '4k', 'ac3', 'dts', 'custom',
  'dc', 'divx', 'divx5', 'dsr', 'dsrip', 'dutch', 'dvd', 'dvdrip', 'dvdscr', 'dvdscreener', 'screener', 'dvdivx', 'cam', 'fragment',
  'fs', 'hdtv', 'hdrip', 'hdtvrip', 'internal', 'limited', 'multi', 'subs', 'ntsc', 'ogg', 'ogm', 'pal', 'pdtv', 'proper', 'repack',
  'rerip', 'retail', 'cd[1-9]', 'r5', 'bd5', 'bd', 'se', 'svcd', 'swedish', 'german', 'read\\.nfo', 'nfofix', 'unrated', 'ws',
  'web-dl', 'telesync', 'ts', 'telecine', 'tc', 'brrip', 'bdrip', '480p', '480i', '576p', '576i', '720p', '720i', '1080p', '1080i',
  '2160p', 'hrhd', 'hrhdtv', 'hddvd', 'bluray', 'blu-ray', 'x264', 'x265', 'h264', 'h265', 'xvid', 'xvidvd', 'xxx', 'www\\.www',
  'AAC', 'DTS'];
const MOVIE_CLEANERS = [
  new RegExp(`[ _,.()[\\]-](?:${MOVIE_RELEASE_WORDS.join('|')})(?=[ _,.()[\\]-]|$)`, 'i'),
  /(?:\[[^\]]*\]\s*)+(?:\.[A-Za-z0-9]+)?$/,
  /[^\w]E\d+[-~]E?\d+/i,
  null, // the leading tag, below
  / - \d+$/,
  /[ _.-](?:trailer|sample)$|-(?:scene|clip|behindthescenes|deleted|deletedscene|featurette|short|interview|other|extra)$/i,
];
const LEADING_TAG_RE = /^\[[^\]]*\]\s*/;

// A name, a separator and a year not followed by more digits or a date.
const MOVIE_YEAR_RES = [
  /^(.*[^_\\.()[\]-])[_\\.()[\]-]((?:19|20)\d{2})(?!\d)(?![-./]\d{1,2}(?:[-./]|$))/,
  /^(.*?)[\s_.()[\]-]+((?:19|20)\d{2})(?!\d)(?![-./]\d{1,2}(?:[-./]|$))/,
];

function cleanShowTitle(text) {
  let title = text.replace(/[._]+/g, ' ').replace(SHOW_RELEASE_RE, ' ').replace(/\s+/g, ' ');
  title = title.replace(/\[[^\]]*\]|\([^)]*\)|\{[^}]*\}/g, '').replace(/[[\](){}]/g, ' ');
  return title.replace(/^[\s\-–—_]+|[\s\-–—_]+$/g, '').replace(/\s+/g, ' ');
}

function cleanMovieName(name) {
  let text = name;
  MOVIE_CLEANERS.forEach((re, index) => {
    if (index === 3) {
      const tag = LEADING_TAG_RE.exec(text);
      if (tag) {
        const rest = text.slice(tag[0].length);
        if (rest && !/^\.[A-Za-z0-9]+$/.test(rest)) text = rest;
      }
      return;
    }
    const match = re.exec(text);
    if (match) text = text.slice(0, match.index);
  });
  return text.trim();
}

/** Title, year, type, season, episode and resolution read from a file name. */
export function parseFilename(name) {
  const stem = stripVideoExtension(name);
  const resolution = RESOLUTION_RE.exec(stem)?.[1].toLowerCase() ?? null;
  const marker = EPISODE_MARKER_RE.exec(stem);
  if (marker) {
    const season = Number(marker[1] ?? marker[3] ?? marker[5]);
    const episode = Number(marker[2] ?? marker[4] ?? marker[6]);
    const yearMatch = YEAR_WORD_RE.exec(stem);
    const year = yearMatch ? Number(yearMatch[1]) : null;
    let before = stem.slice(0, marker.index);
    if (yearMatch && yearMatch.index < marker.index) before = stem.slice(0, yearMatch.index);
    const title = cleanShowTitle(before) || stem;
    return { title, year, type: 'show', season, episode, resolution };
  }
  let nameBeforeYear = null;
  let year = null;
  for (const re of MOVIE_YEAR_RES) {
    const match = re.exec(stem);
    if (match) {
      nameBeforeYear = match[1].replace(/\s+$/, '');
      year = Number(match[2]);
      break;
    }
  }
  const base = nameBeforeYear ?? stem;
  const title = cleanMovieName(base) || base || stem;
  return { title, year, type: 'movie', season: null, episode: null, resolution };
}

const MARK_BEFORE = '(?:^|[\\s._\\-[(])';
const MARK_AFTER = '(?=$|[\\s._\\-\\])])';
const LOOSE_PAIR_RE = new RegExp(`${MARK_BEFORE}(?:s(\\d{1,2})[\\s._-]*e(\\d{1,3})|(\\d{1,2})x(\\d{1,3})|season[\\s._-]*(\\d+)[\\s._-]*(?:episode|ep)[\\s._-]*(\\d+))${MARK_AFTER}`, 'i');
const LOOSE_EPISODE_RE = new RegExp(`${MARK_BEFORE}(?:episode|ep|e)[\\s._-]?(\\d{1,3})${MARK_AFTER}`, 'i');
const BARE_NUMBER_RE = /[-_\s[(](\d{1,3})(?=[-_\s\])]|$)/;
const number = (text) => {
  const value = Number.parseInt(text, 10);
  return Number.isFinite(value) ? value : 1;
};

/** A looser reading of season and episode for a file known to be an episode; null when none. */
export function extractEpisodeNumber(name) {
  const stem = stripVideoExtension(name);
  const pair = LOOSE_PAIR_RE.exec(stem);
  if (pair) return { season: number(pair[1] ?? pair[3] ?? pair[5]), episode: number(pair[2] ?? pair[4] ?? pair[6]) };
  const single = LOOSE_EPISODE_RE.exec(stem);
  if (single) return { season: 1, episode: number(single[1]) };
  const bare = BARE_NUMBER_RE.exec(stem);
  if (bare) return { season: 1, episode: number(bare[1]) };
  return null;
}

const two = (n) => String(n).padStart(2, '0');

/** "S01E05" for a show entry with both numbers, else null. */
export function episodeLabel(entry) {
  if (entry?.type !== 'show' || entry.season == null || entry.episode == null) return null;
  return `S${two(entry.season)}E${two(entry.episode)}`;
}

// Folder names -----------------------------------------------------------

const FOLDER_RELEASE_PARTS = ['2160p', '1080p', '720p', '480p', '576p', '4k', 'uhd', 'ultrahd', '1080', '2160', 'hrhd', 'hrhdtv',
  'hddvd', 'h[\\s.]?26[45]', 'x264', 'x265', 'hevc', 'av1', 'xvid', 'divx', '10bit', 'hdr10', 'hdr', 'dv', 'mvc', 'sbs', 'tab', 'hsbs',
  'htab', 'ddp[\\s]?5\\.?\\s?1', 'ddp[\\s]?2\\.?\\s?0', 'aac\\s?2\\.?\\s?0', '5\\.?\\s?1', '7\\.?\\s?1', 'ac3', 'dts', 'aac',
  'ddp5', 'ddp2', 'ddp', 'atmos', 'truehd', 'flac', 'ogg', 'dual', 'web[-\\s]?dl', 'webrip', 'web', 'blu[-\\s]?ray', 'bdrip',
  'brrip', 'hdtv', 'hdtvrip', 'hdrip', 'dvdrip', 'dvdscr', 'screener', 'dvdscreener', 'cam', 'telesync', 'telecine', 'tc', 'r5',
  'bd5', 'remux', 'dsnp', 'disney\\+?', 'netflix', 'nf', 'amzn', 'amazon', 'hulu', 'iqiyi', 'tving', 'kcw', 'jtbc', 'tvn', 'hbo',
  'showtime', 'coupang', 'cpng', 'apple', 'viki', 'wetv', 'viu', 'youku', 'iq', 'mangotv', 'bilibili', 'complete', 'proper',
  'repack', 'rerip', 'retail', 'internal', 'limited', 'multi', 'subs', 'subtitle', 'subtitles', 'english', 'korean', 'unrated',
  'nfofix', 'read[\\s.]?nfo', 'extended', 'uncut', 'remuxed'];
const FOLDER_RELEASE_RE = wordsRe(FOLDER_RELEASE_PARTS);
const FOLDER_YEAR_RE = /(^|[\s_.[\]()-])[[(]?((?:19|20)\d{2})[\])]?(?!\d)(?![-./]\d{1,2}(?:[-./]|$))(?![A-Za-z])/;
const FOLDER_SEASON_CUT_RE = /(?:season\s*\d+|(?<![A-Za-z0-9])s\d+(?![A-Za-z0-9])|(?<![A-Za-z0-9])(?:specials?|extras?)(?![A-Za-z0-9]))/i;

function tidyFolderTitle(text) {
  let s = text.replace(/[._]+/g, ' ').replace(FOLDER_RELEASE_RE, ' ');
  s = s.replace(/\s*[-–—]+\s+|\s+[-–—]+\s*|\s{2,}/g, ' ');
  s = s.replace(/\[[^\]]*\]|\([^)]*\)|\{[^}]*\}/g, '').replace(/\s+/g, ' ');
  return s.replace(/^[\s\-–—_·+]+|[\s\-–—_·+]+$/g, '');
}

/** Title and year of a show's folder name. */
export function cleanShowName(raw) {
  let s = String(raw ?? '').trim().replace(LEADING_TAG_RE, '').replace(/\.(?:mkv|mp4|m4v|avi|ts|m2ts|webm)$/i, '');
  let year = null;
  const yearMatch = FOLDER_YEAR_RE.exec(s);
  if (yearMatch) {
    year = Number(yearMatch[2]);
    const start = yearMatch.index + yearMatch[1].length;
    s = `${s.slice(0, start)} ${s.slice(yearMatch.index + yearMatch[0].length)}`;
  }
  const season = FOLDER_SEASON_CUT_RE.exec(s);
  if (season && season.index > 0) s = s.slice(0, season.index);
  const title = tidyFolderTitle(s);
  return { title: title || String(raw ?? ''), year };
}

/** The season a folder name stands for (0 for specials and extras), else null. */
export function seasonFromFolderName(name) {
  const text = String(name ?? '');
  const long = /^season[\s._-]*(\d{1,4})/i.exec(text);
  if (long) return Number(long[1]);
  const short = /(?<![A-Za-z0-9])s(\d{1,4})(?!\d)(?!e\d)(?=[._\-[\]()\s]|$)/i.exec(text);
  if (short) return Number(short[1]);
  if (/^(?:specials?|extras?)$/i.test(text)) return 0;
  return null;
}

export function isSeasonFolderName(name) {
  return /^(?:season[\s._-]*\d+|s\d+|specials?|extras?)(?:\s|$)/i.test(String(name ?? ''));
}

// A path's segments below a folder; null when it does not lie under it.
function segmentsBelow(path, folder) {
  const p = normalizePath(path);
  const f = normalizePath(folder).replace(/\/+$/, '');
  if (!p.startsWith(`${f}/`)) return null;
  return p.slice(f.length + 1).split('/').filter(Boolean);
}

function showPathParse(file, folder) {
  const segments = segmentsBelow(file.path, folder);
  if (!segments || segments.length === 0) return null;
  const dirs = segments.slice(0, -1);
  const fileName = file.filename || segments[segments.length - 1];
  const ownName = baseName(normalizePath(folder).replace(/\/+$/, ''));
  let showName;
  let seasonName = null;
  if (dirs.length === 0) showName = ownName;
  else if (dirs.length === 1 && isSeasonFolderName(dirs[0])) {
    showName = ownName;
    seasonName = dirs[0];
  } else {
    [showName] = dirs;
    if (dirs.length >= 2 && isSeasonFolderName(dirs[1])) [, seasonName] = dirs;
  }
  const { title, year } = cleanShowName(showName);
  const fromName = parseFilename(fileName);
  const loose = extractEpisodeNumber(fileName);
  const folderSeason = seasonName === null ? null : seasonFromFolderName(seasonName);
  return {
    title,
    year,
    type: 'show',
    season: folderSeason ?? (fromName.type === 'show' ? fromName.season : null) ?? loose?.season ?? null,
    episode: (fromName.type === 'show' ? fromName.episode : null) ?? loose?.episode ?? null,
    resolution: fromName.resolution,
  };
}

const GENERIC_FOLDER_RE = /^(?:\d+|disc|cd|dvd|part|pt|movie|movies|film|films|video|videos|title|untitled|unknown|file|new|copy|clip|sample|trailer|episode|ep|scene|media|library|download|downloads|collection|complete|series|show|shows|season|special)(?:[\s._-]*\d+)?$/i;

function movieFolderParse(file, folder) {
  const fromFile = { ...parseFilename(file.filename), type: 'movie', season: null, episode: null };
  let result = fromFile;
  const top = folder ? normalizePath(folder).replace(/\/+$/, '') : null;
  let dir = normalizePath(file.path);
  dir = dir.slice(0, Math.max(dir.lastIndexOf('/'), 0));
  while (dir) {
    const isAdded = top !== null && dir === top;
    const name = baseName(dir);
    const next = () => {
      const slash = dir.lastIndexOf('/');
      dir = slash > 0 ? dir.slice(0, slash) : '';
    };
    if (top !== null && !isAdded && !dir.startsWith(`${top}/`)) break;
    if (!name) {
      if (isAdded) break;
      next();
      continue;
    }
    if (GENERIC_FOLDER_RE.test(name)) {
      if (isAdded) break;
      next();
      continue;
    }
    const parsed = parseFilename(stripVideoExtension(name.replace(LEADING_TAG_RE, '')));
    const folderTitle = tidyFolderTitle(parsed.title);
    if (!folderTitle) {
      if (isAdded) break;
      next();
      continue;
    }
    const folderYear = parsed.year;
    const fileGeneric = GENERIC_FOLDER_RE.test(result.title);
    if (fileGeneric || (folderYear != null && result.year == null)
        || (result.title.length <= 3 && folderTitle.length > result.title.length) || (!isAdded && folderYear != null)) {
      result = { ...result, title: folderTitle, year: folderYear ?? result.year };
    } else if (!isAdded && folderYear == null && result.year == null) {
      result = { ...result, title: folderTitle, year: null };
    }
    break;
  }
  return result;
}

/** The folder-aware reading of a scanned file (`path`, `filename`). */
export function parseForFolder(file, folderType, folderPath) {
  if (folderType === 'show' && folderPath) return showPathParse(file, folderPath) ?? parseFilename(file.filename);
  if (folderType === 'movie') return movieFolderParse(file, folderPath);
  return parseFilename(file.filename);
}
