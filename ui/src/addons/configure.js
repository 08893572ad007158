import { invoke } from '../shell/core.js';
import { SETTINGS_COMMANDS } from '../settings/commands.js';
import { addonConfigureUrl } from './addresses.js';

const browserWindow = (url) => globalThis.window?.open?.(url, '_blank', 'noopener,noreferrer');

/**
 * Opens the addon's settings page in the desktop's browser, else in a
 * browser window without opener or referrer. Addon addresses also arrive
 * from the Stremio account, so only http and https addresses are opened.
 * Answers whether one was.
 */
export async function openAddonConfigure(url, { run = invoke, openWindow = browserWindow } = {}) {
  const target = addonConfigureUrl(url);
  if (!target) return false;
  try {
    await run(SETTINGS_COMMANDS.openExternalUrl, { url: target });
  } catch {
    openWindow(target);
  }
  return true;
}
