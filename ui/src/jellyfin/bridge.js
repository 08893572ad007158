// Thin wrappers of the native Jellyfin commands, one per command.
import { invoke } from '../shell/core.js';

/** Turns the Jellyfin bridge's debug log on or off; a failure is of no consequence. */
export async function setJellyfinDebugLogging(enabled) {
  try {
    await invoke('jellyfin_set_debug_logging', { enabled: Boolean(enabled) });
  } catch {
    // The setting is saved either way; the log follows it at the next open.
  }
}

/** Opens the developer tools of the embedded Jellyfin page; rejects while it is not open. */
export const openJellyfinDevtools = () => invoke('jellyfin_embed_open_devtools');
export const openJellyfinLogFile = () => invoke('jellyfin_open_log_file');
export const openJellyfinLogDir = () => invoke('jellyfin_open_log_dir');
export const clearJellyfinLogFile = () => invoke('jellyfin_clear_log_file');
