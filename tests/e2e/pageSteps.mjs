// Steps the end-to-end tests share: page functions (run in the page through
// `execute`, so they use nothing outside their own body) and reads of what
// the program stored.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

/** Clicks the first match whose trimmed text is `text`; false when none. */
export function clickExactText(selector, text) {
  const found = [...document.querySelectorAll(selector)].find((node) => node.textContent.trim() === text);
  if (!found) return Promise.resolve(false);
  found.click();
  return Promise.resolve(true);
}

/** Clicks the first match whose text holds `text` (an icon or a count may stand beside it); false when none. */
export function clickTextHolding(selector, text) {
  const found = [...document.querySelectorAll(selector)].find((node) => node.textContent.includes(text));
  if (!found) return Promise.resolve(false);
  found.click();
  return Promise.resolve(true);
}

/** The settings file of a session's folders. */
export const settingsFile = (xdg) => join(xdg.XDG_DATA_HOME, 'com.kemra.app', '.settings.dat');

/** The settings the program stored, or none while it has stored nothing readable. */
export function storedSettings(xdg) {
  try {
    return JSON.parse(readFileSync(settingsFile(xdg), 'utf8')).settings ?? {};
  } catch {
    return {};
  }
}

/** Settles once the page has drawn two frames, so that a screenshot shows what the page now holds. */
export function painted() {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));
}

/**
 * Waits until the app root hears the keyboard: the title bar can show before
 * the app root's key listeners attach (they come with its automation hook,
 * in the same pass), and a key pressed in between goes unheard.
 */
export function waitForKeyboard(app) {
  return app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar.visible'))
    && Boolean(window.__kemraAutomation?.appRoot)), { what: 'the title bar, with the app root listening to keys' });
}
