import { redactText } from '../text/redact.js';

const MASK = '***';

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Whole values only, longest first: a short user name inside a word stays.
function maskValues(text, secrets) {
  const forms = new Set();
  for (const secret of secrets) {
    if (typeof secret !== 'string' || secret.length < 2) continue;
    forms.add(secret);
    forms.add(encodeURIComponent(secret));
  }
  let out = text;
  for (const form of [...forms].sort((a, b) => b.length - a.length)) {
    out = out.replace(new RegExp(`(?<![A-Za-z0-9])${escapeRegExp(form)}(?![A-Za-z0-9])`, 'g'), MASK);
  }
  return out;
}

/** The message of a thrown value as it is; callers log and show it through safeText. */
export const rawMessage = (error) => (error instanceof Error ? error.message : String(error ?? ''));

/**
 * A line of text safe to log or show: the given secrets (a source's user name
 * and password, plain or percent-encoded) and every credential form the
 * redactor knows are masked. Cut texts short only after this.
 */
export function safeText(text, secrets = []) {
  return redactText(maskValues(String(text ?? ''), secrets));
}

/** The credentials of a source that no log line or status text may show (a portal's MAC is one). */
export function sourceSecrets(source) {
  return [
    source?.username, source?.password, source?.xtream_catchup?.username, source?.xtream_catchup?.password, source?.mac,
    ...(Array.isArray(source?.backup_macs) ? source.backup_macs : []),
  ];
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
