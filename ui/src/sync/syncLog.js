import { redactText } from '../sources/redact.js';

const MASK = '***';

function maskValues(text, secrets) {
  let out = text;
  for (const secret of secrets) {
    if (typeof secret !== 'string' || secret.length < 2) continue;
    for (const form of new Set([secret, encodeURIComponent(secret)])) out = out.split(form).join(MASK);
  }
  return out;
}

/**
 * A line of text safe to log or show: the given secrets (a source's user name
 * and password, plain or percent-encoded) and every credential form the
 * redactor knows are masked. Cut texts short only after this.
 */
export function safeText(text, secrets = []) {
  return redactText(maskValues(String(text ?? ''), secrets));
}

/** The credentials of a source that no log line or status text may show. */
export function sourceSecrets(source) {
  return [source?.username, source?.password, source?.xtream_catchup?.username, source?.xtream_catchup?.password];
}

/** `safeText` cut to `length` characters. */
export function safeCut(text, length, secrets = []) {
  return safeText(text, secrets).slice(0, length);
}

/**
 * A sync log line, written only while debug logging is on. `secrets` are
 * values masked wherever they occur in the line.
 */
export function syncLog(text, category = 'sync', secrets = []) {
  if (typeof window === 'undefined' || !window.__debugLoggingEnabled) return;
  try {
    Promise.resolve(window.debug?.logFromRenderer?.(`[${category}] ${safeText(text, secrets)}`)).catch(() => {});
  } catch {
    // Logging never breaks a sync.
  }
}
