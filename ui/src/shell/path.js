import { invoke } from './core.js';

const resolve = (directory) => invoke('plugin:path|resolve_directory', { directory });

export const appDataDir = () => resolve('AppData');
export const appLocalDataDir = () => resolve('AppLocalData');
export const appConfigDir = () => resolve('AppConfig');
export const appCacheDir = () => resolve('AppCache');
export const appLogDir = () => resolve('AppLog');
export const homeDir = () => resolve('Home');
export const downloadDir = () => resolve('Download');
export const tempDir = () => resolve('Temp');

export function join(...parts) {
  return parts
    .filter((part) => part !== '')
    .join('/')
    .replace(/\/{2,}/g, '/');
}
