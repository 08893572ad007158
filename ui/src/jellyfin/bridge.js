// Thin wrappers of the native Jellyfin commands, one per command, and the
// page's own Jellyfin login.
import { invoke } from '../shell/core.js';
import { getVersion } from '../shell/app.js';
import { fetch as shellFetch } from '../shell/http.js';

const DEVICE_ID_KEY = 'kemraJellyfinDeviceId';
const FALLBACK_DEVICE_ID = 'kemra-desktop';

const quietly = async (call) => {
  try {
    await call();
  } catch {
    // Best effort: nothing waits for it.
  }
};
const answerOrFalse = async (call) => {
  try {
    return (await call()) ?? false;
  } catch {
    return false;
  }
};
const rectArgs = (rect) => ({ x: rect.x, y: rect.y, width: rect.width, height: rect.height });

export const openJellyfinEmbed = (url, rect, debugLogging = false) => invoke('jellyfin_embed_open', {
  url, ...rectArgs(rect), debugLogging: Boolean(debugLogging),
});
export const resizeJellyfinEmbed = (rect) => invoke('jellyfin_embed_resize', rectArgs(rect));
export const closeJellyfinEmbed = () => invoke('jellyfin_embed_close');
export const setJellyfinEmbedVisible = (visible) => invoke('jellyfin_embed_set_visible', { visible: Boolean(visible) });
export const isJellyfinEmbedOpen = () => answerOrFalse(() => invoke('jellyfin_embed_is_open'));
export const jellyfinEmbedNav = (action) => answerOrFalse(() => invoke('jellyfin_embed_nav', { action }));
export const confirmJellyfinPlayback = (url) => invoke('jellyfin_confirm_playback', { url });
export const reenableJellyfinEmbed = () => invoke('jellyfin_embed_reenable');

/** Tells the embedded page that Kemra's player finished its item; a zero position and an empty target are left out. */
export function notifyJellyfinPlaybackEnded(positionTicks, targetItemId) {
  const args = {};
  if (typeof positionTicks === 'number' && positionTicks > 0) args.positionTicks = positionTicks;
  if (targetItemId) args.targetItemId = targetItemId;
  return quietly(() => invoke('jellyfin_embed_notify_playback_ended', args));
}

/** Turns the Jellyfin bridge's debug log on or off; a failure is of no consequence. */
export const setJellyfinDebugLogging = (enabled) => quietly(() => invoke('jellyfin_set_debug_logging', { enabled: Boolean(enabled) }));

/** Opens the developer tools of the embedded Jellyfin page; rejects while it is not open. */
export const openJellyfinDevtools = () => invoke('jellyfin_embed_open_devtools');
export const openJellyfinLogFile = () => invoke('jellyfin_open_log_file');
export const openJellyfinLogDir = () => invoke('jellyfin_open_log_dir');
export const clearJellyfinLogFile = () => invoke('jellyfin_clear_log_file');

export const getAppVersion = () => getVersion();

/** The DeviceId this installation shows Jellyfin servers, made once and kept in local storage. */
export function getJellyfinDeviceId(storage = globalThis.localStorage, makeId = () => globalThis.crypto.randomUUID()) {
  try {
    const stored = storage.getItem(DEVICE_ID_KEY);
    if (stored) return stored;
    const made = makeId();
    storage.setItem(DEVICE_ID_KEY, made);
    return made;
  } catch {
    return FALLBACK_DEVICE_ID;
  }
}

const orEmpty = (promise) => Promise.resolve().then(() => promise()).then((value) => value ?? '', () => '');
const quoted = (text) => String(text).replace(/"/g, "'");

/**
 * Signs in with a user name and password: {token, userId, displayName} or
 * null. The request goes through the shell's HTTP service: the page's own
 * fetch may reach only the page's origin.
 */
export async function authenticateJellyfin(serverUrl, username, password, { fetchImpl = shellFetch } = {}) {
  try {
    const base = String(serverUrl ?? '').replace(/\/+$/, '');
    const [version, machine] = await Promise.all([orEmpty(getAppVersion), orEmpty(() => invoke('jellyfin_machine_name'))]);
    const authorization = `MediaBrowser ${[
      'Client="Kemra"',
      `Device="${quoted(machine || 'Kemra')}"`,
      `DeviceId="${quoted(getJellyfinDeviceId())}"`,
      `Version="${quoted(version || '1.0.0')}"`,
    ].join(', ')}`;
    const response = await fetchImpl(`${base}/Users/AuthenticateByName`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Emby-Authorization': authorization, Authorization: authorization },
      body: JSON.stringify({ Username: username, Pw: password }),
    });
    if (!response.ok) return null;
    const answer = await response.json();
    return {
      token: answer?.AccessToken ?? '',
      userId: answer?.User?.Id ?? null,
      displayName: answer?.User?.Name ?? username,
    };
  } catch {
    return null;
  }
}
