import { invoke } from '../shell/core.js';
import { SETTINGS_COMMANDS } from '../settings/commands.js';

// Outside addresses the settings screens link to. A link without an address is not shown.
export const LINKS = Object.freeze({
  github: '',
  documentation: '',
  discord: '',
  tmdbApiKeys: 'https://www.themoviedb.org/settings/api',
  tmdbGuide: 'https://developer.themoviedb.org/docs/getting-started',
  tmdbSignUp: 'https://www.themoviedb.org/signup',
  rpdbSite: 'https://ratingposterdb.com',
  subsourceApiKey: 'https://subsource.net/profile',
  openSubtitlesSignUp: 'https://www.opensubtitles.com/en/users/sign_up',
});

/** Opens an address in the desktop's browser; a browser window from the page when the command fails. */
export async function openExternal(url) {
  try {
    await invoke(SETTINGS_COMMANDS.openExternalUrl, { url });
  } catch {
    globalThis.window?.open?.(url, '_blank', 'noopener');
  }
}
