// Where a new download is written: the file name made of its title, the
// folder the settings give, and a free name when that file is already there.
import { safeFileName } from '../text/fileName.js';

// File names of downloads stay short enough to read in a list.
export const TITLE_CHARACTERS = 50;
// How many numbered names are tried before the last one is taken as it is.
const MAX_NUMBERED_NAMES = 999;
const FALLBACK_TITLE = 'Download';
const EPISODE_TITLE = / - S\d+E\d+/i;

/** "mkv" for an HLS source (remuxed with its subtitles), else "mp4". */
export const downloadExtension = (url) => (String(url ?? '').includes('.m3u8') ? 'mkv' : 'mp4');

/**
 * The title as a file name: the one file-name rule (unsafe and control
 * characters become "_"), then at most 50 UTF-16 units, never ending in half
 * of a character.
 */
export function safeTitle(title) {
  let text = safeFileName(title).slice(0, TITLE_CHARACTERS);
  if (/[\ud800-\udbff]$/.test(text)) text = text.slice(0, -1);
  return text.trimEnd() || FALLBACK_TITLE;
}

/** The sub-folder of a download: "Series" for a series category or an episode title, else "Movies". */
export function downloadFolder(title, category) {
  if (category !== undefined && category !== null && category !== '') return category === 'Series' ? 'Series' : 'Movies';
  return EPISODE_TITLE.test(String(title ?? '')) ? 'Series' : 'Movies';
}

/**
 * The save path under `downloadsPath`, or null when no folder is set (the
 * user is then asked). The separator follows the folder's own style.
 */
export function downloadSavePath({ title, url, category, downloadsPath, separateDownloadFolders }) {
  const root = String(downloadsPath ?? '');
  if (root === '') return null;
  const separator = root.includes('\\') ? '\\' : '/';
  let base = root.endsWith(separator) ? root.slice(0, -separator.length) : root;
  if (separateDownloadFolders !== false) {
    const folder = downloadFolder(title, category);
    const lower = base.toLowerCase();
    const tail = folder.toLowerCase();
    const present = [`${separator}${tail}`, `/${tail}`, `\\${tail}`].some((end) => lower.endsWith(end));
    if (!present) base = `${base}${separator}${folder}`;
  }
  return `${base}${separator}${safeTitle(title)}.${downloadExtension(url)}`;
}

/** `path` with " (n)" before its extension. */
export function numberedPath(path, n) {
  const text = String(path);
  const slash = Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
  const dot = text.lastIndexOf('.');
  if (dot <= slash + 1) return `${text} (${n})`;
  return `${text.slice(0, dot)} (${n})${text.slice(dot)}`;
}

/**
 * The first of `path`, "path (2)", "path (3)"… that no entry holds
 * (`taken(path)`, asked again after every wait) and that is not on disk
 * (`exists(path)`, a promise; a failed check counts as free).
 */
export async function freeSavePath(path, { taken, exists }) {
  for (let n = 1; n <= MAX_NUMBERED_NAMES; n += 1) {
    const candidate = n === 1 ? path : numberedPath(path, n);
    if (taken(candidate)) continue;
    let onDisk = false;
    try {
      onDisk = (await exists(candidate)) === true;
    } catch {
      onDisk = false;
    }
    if (!onDisk && !taken(candidate)) return candidate;
  }
  return numberedPath(path, MAX_NUMBERED_NAMES + 1);
}
