import { open, save } from '../shell/dialog.js';
import { readTextFile, writeTextFile } from '../shell/fs.js';

const JSON_FILTER = { name: 'JSON', extensions: ['json'] };
const M3U_FILTER = { name: 'M3U Playlist', extensions: ['m3u', 'm3u8'] };
const CSV_FILTER = { name: 'CSV Spreadsheet', extensions: ['csv'] };

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));
const firstPath = (answer) => (Array.isArray(answer) ? answer[0] : answer) || null;

async function saveText(content, defaultPath, filter) {
  try {
    const filePath = await save({ defaultPath, filters: [filter] });
    if (!filePath) return { canceled: true };
    await writeTextFile(filePath, content);
    return { success: true, data: { filePath } };
  } catch (error) {
    return { success: false, error: errorText(error) };
  }
}

async function openOne(filter) {
  return firstPath(await open({ multiple: false, filters: [filter] }));
}

/** A folder the user picks, or null when the dialog closes without one; rejects when it cannot be shown. */
export async function chooseFolder(title) {
  return firstPath(await open({ directory: true, multiple: false, title }));
}

export const saveJsonFile = (content, defaultPath) => saveText(content, defaultPath, JSON_FILTER);
// A playlist's name becomes a file name: a separator or control character in it
// would name another folder or an unusable file.
// eslint-disable-next-line no-control-regex
const fileNameOf = (name) => String(name ?? '').replace(/[/\\\u0000-\u001f\u007f]/g, '_');

export const saveM3UFile = (content, name) => saveText(content, `${fileNameOf(name)}.m3u`, M3U_FILTER);
export const saveCsvFile = (content, name) => saveText(content, `${name}.csv`, CSV_FILTER);

export async function openJsonFile() {
  try {
    const path = await openOne(JSON_FILTER);
    if (!path) return { canceled: true };
    return { success: true, data: await readTextFile(path) };
  } catch (error) {
    return { success: false, error: errorText(error) };
  }
}

/** The playlist's name as the file names it: its base name without ".m3u" or ".m3u8". */
export function playlistNameFromPath(path) {
  const base = String(path).split(/[\\/]/).pop() ?? '';
  return base.replace(/\.m3u8?$/i, '') || 'Imported Playlist';
}

export async function importM3UFile() {
  try {
    const path = await openOne(M3U_FILTER);
    if (!path) return { canceled: true };
    return { success: true, data: { content: await readTextFile(path), fileName: playlistNameFromPath(path) } };
  } catch (error) {
    return { success: false, error: errorText(error) };
  }
}
