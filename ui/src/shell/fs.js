import { invoke } from './core.js';
import { fromBase64, toBase64 } from './bytes.js';

// Files in the application's folders, in the files the user chose in a dialog
// this session, and in the folders the user chose in one (until forgotten).
// Paths are absolute, or relative to `baseDir`.

export const BaseDirectory = Object.freeze({
  AppData: 'AppData',
  AppLocalData: 'AppLocalData',
  AppCache: 'AppCache',
  AppLog: 'AppLog',
  AppConfig: 'AppConfig',
});

const target = (path, options) => ({ path: String(path), baseDir: options?.baseDir });

export const readTextFile = (path, options = {}) => invoke('plugin:fs|read_text_file', target(path, options));

export async function writeTextFile(path, text, options = {}) {
  await invoke('plugin:fs|write_text_file', { ...target(path, options), text: String(text), append: options.append });
}

/** The file's bytes as a Uint8Array. */
export async function readFile(path, options = {}) {
  return fromBase64(await invoke('plugin:fs|read_file', target(path, options)));
}

export async function writeFile(path, data, options = {}) {
  await invoke('plugin:fs|write_file', { ...target(path, options), data: toBase64(data), append: options.append });
}

export const exists = (path, options = {}) => invoke('plugin:fs|exists', target(path, options));

export async function mkdir(path, options = {}) {
  await invoke('plugin:fs|mkdir', { ...target(path, options), recursive: options.recursive ?? false });
}

export async function remove(path, options = {}) {
  await invoke('plugin:fs|remove', { ...target(path, options), recursive: options.recursive ?? false });
}

/** [{ name, isFile, isDirectory, isSymlink }] sorted by name. */
export const readDir = (path, options = {}) => invoke('plugin:fs|read_dir', target(path, options));

/**
 * A folder the user chose in a dialog is no longer wanted: it leaves the reach
 * of these functions now and in later sessions. Answers whether it was there.
 */
export const forgetFolder = (path) => invoke('plugin:fs|forget_folder', { path: String(path) });
