import { invoke } from '../../shell/core.js';
import { openUrl } from '../../shell/opener.js';

// Which player path the user allowed to start. Kept only in this page's local
// storage (the configuration backup carries settings, not this key), so a
// path that arrives with an imported backup asks again before it runs.
export const CONFIRMED_PLAYER_KEY = 'kemra_external_player_confirmed_path';

const WEB_URL = /^https?:\/\//i;
const URL_AS_OPTION = 'the URL begins with "-" and would be read as an option';

/** The path without one surrounding pair of double or single quotes. */
export function unquotePath(path) {
  const text = String(path ?? '').trim();
  if (text.length >= 2 && (text[0] === '"' || text[0] === "'") && text.at(-1) === text[0]) return text.slice(1, -1);
  return text;
}

/**
 * Splits an argument template into tokens: runs of characters other than
 * blanks and double quotes, and double-quoted parts, glued together. One
 * surrounding pair of double quotes is removed from each token.
 */
export function tokenizeArguments(template) {
  const tokens = [];
  const text = String(template ?? '');
  let current = null;
  for (let at = 0; at < text.length; at += 1) {
    const char = text[at];
    if (char === '"') {
      const close = text.indexOf('"', at + 1);
      const end = close === -1 ? text.length : close;
      current = (current ?? '') + text.slice(at, end + 1);
      at = end;
    } else if (/\s/.test(char)) {
      if (current !== null) tokens.push(current);
      current = null;
    } else {
      current = (current ?? '') + char;
    }
  }
  if (current !== null) tokens.push(current);
  return tokens.map((token) => (token.length >= 2 && token.startsWith('"') && token.endsWith('"') ? token.slice(1, -1) : token));
}

/**
 * The player's argument list. The template is split first and "{url}" is
 * replaced inside the tokens afterwards, so a URL holding blanks or quotes
 * stays one argument and cannot add player options of its own.
 */
export function buildPlayerArguments(template, url) {
  const tokens = tokenizeArguments(template);
  if (String(template ?? '').includes('{url}')) return tokens.map((token) => token.split('{url}').join(url));
  return [...tokens, url];
}

function confirmedPath() {
  try {
    return globalThis.localStorage?.getItem(CONFIRMED_PLAYER_KEY) ?? null;
  } catch {
    return null;
  }
}

function rememberConfirmedPath(path) {
  try {
    globalThis.localStorage?.setItem(CONFIRMED_PLAYER_KEY, path);
  } catch {
    // asked again next time
  }
}

/**
 * Starts the user's external player on a resolved URL. Answers
 * { started, reason } and never throws; `confirm(path)` asks the user once per
 * exact path before that program is started.
 */
export async function launchExternalPlayer({ url, settings = {}, isVod = false, confirm }) {
  const path = unquotePath(settings.externalPlayerPath);
  if (path === '') {
    if (isVod && WEB_URL.test(url)) {
      await openUrl(url).catch(() => {});
      return { started: true, reason: 'browser' };
    }
    return { started: false, reason: 'no-player' };
  }
  if (confirmedPath() !== path) {
    const allowed = typeof confirm === 'function' ? await Promise.resolve(confirm(path)).catch(() => false) : false;
    if (!allowed) return { started: false, reason: 'declined' };
    rememberConfirmedPath(path);
  }
  try {
    const template = String(settings.externalPlayerArgs ?? '');
    if (settings.externalPlayerReuse === true) {
      await invoke('spawn_external_player_reuse', { playerPath: path, url });
    } else if (template.trim() !== '') {
      // The native side cannot tell the URL among the user's arguments, so no
      // "--" can go before it there: a URL the player would read as an option
      // is refused here.
      if (String(url).startsWith('-')) {
        return { started: false, reason: 'failed', error: `Failed to launch external player '${path}': ${URL_AS_OPTION}` };
      }
      await invoke('spawn_external_player_with_args', { playerPath: path, args: buildPlayerArguments(template, url) });
    } else {
      await invoke('spawn_external_player', { playerPath: path, url });
    }
    return { started: true, reason: 'player' };
  } catch (error) {
    return { started: false, reason: 'failed', error: error instanceof Error ? error.message : String(error) };
  }
}
