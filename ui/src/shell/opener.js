import { invoke } from './core.js';

/** Opens an http or https address in the desktop's default browser. */
export async function openUrl(url) {
  await invoke('plugin:opener|open_url', { url: String(url) });
}

/** Opens one of the application's folders in the desktop's file manager. */
export async function openPath(path) {
  await invoke('plugin:opener|open_path', { path: String(path) });
}
