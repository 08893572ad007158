import { debugLog } from '../../platform/debug.js';

// A failed lookup is dropped quietly; with debug logging on it leaves one
// line. The TMDB token rides in a header and the rating-poster key in the
// path, and a transport error may quote either, so both are masked here.
export function maskSecrets(text, secrets) {
  let masked = String(text ?? '');
  for (const secret of secrets) {
    if (typeof secret !== 'string' || secret === '') continue;
    for (const form of new Set([secret, encodeURIComponent(secret)])) masked = masked.split(form).join('***');
  }
  return masked;
}

// The log writer masks provider credentials afterwards.
export function logLookupFailure(what, error, secrets = []) {
  const message = error instanceof Error ? error.message : error;
  debugLog.warn(`[Metadata] ${what} failed: ${maskSecrets(message, secrets)}`);
}
