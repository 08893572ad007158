/**
 * Writes "[tag] message" through the page's debug log bridge while debug logging
 * is on. A message given as a function is only built when it will be written.
 */
export function dbDebugLog(message, tag = 'db') {
  if (typeof window === 'undefined' || !window.__debugLoggingEnabled) return;
  try {
    const text = typeof message === 'function' ? message() : message;
    const written = window.debug?.logFromRenderer?.(`[${tag}] ${text}`);
    written?.catch?.(() => {});
  } catch {
    // Logging must never break a database call.
  }
}
