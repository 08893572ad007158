// Badge source lists: the stored list made whole, and importing, switching
// and removing sources. Every function answers a new list.
import { shellFetch } from '../../platform/shellFetch.js';
import { DEFAULT_SOURCE_NAME, defaultPayload, defaultSource, defaultSourceUrl } from './builtIn.js';
import { parseBadgeSource, readPayload } from './rules.js';

export const PASTED_PREFIX = 'pasted_';
const PASTED_NAME = 'Pasted Rule ';
const FETCH_TIMEOUT_MS = 20_000;
// Rule files are a few dozen filters; anything far larger is not one.
export const RULE_FILE_MAX_BYTES = 2 * 1024 * 1024;

export const IMPORT_ERRORS = Object.freeze({
  needInput: 'needInput',
  badScheme: 'badScheme',
  http: 'http',
  failed: 'failed',
});

const sameUrl = (a, b) => String(a ?? '').toLowerCase() === String(b ?? '').toLowerCase();

const isDefaultEntry = (entry, url) => entry.isDefault === true || sameUrl(entry.url, url);

// One stored entry read as a source; null for what is not one.
function readEntry(entry) {
  if (entry === null || typeof entry !== 'object' || Array.isArray(entry)) return null;
  const source = {
    url: String(entry.url ?? ''),
    name: String(entry.name ?? ''),
    payload: readPayload(entry.payload),
    isActive: entry.isActive !== false,
  };
  if (entry.isDefault === true) source.isDefault = true;
  return source;
}

/**
 * The stored list made whole: the built-in default is in it (first when it
 * was missing), and a stored default gets the built-in rules, keeping only
 * whether it is active.
 */
export function normalizeBadgeSources(stored) {
  const url = defaultSourceUrl();
  const entries = (Array.isArray(stored) ? stored : []).filter((entry) => entry !== null && typeof entry === 'object');
  if (entries.length === 0) return [defaultSource()];
  if (!entries.some((entry) => isDefaultEntry(entry, url))) return [defaultSource(), ...entries.map(readEntry)];
  return entries.map((entry) => {
    if (!isDefaultEntry(entry, url)) return readEntry(entry);
    return {
      ...readEntry(entry), url: String(entry.url ?? url), name: DEFAULT_SOURCE_NAME, isDefault: true, payload: defaultPayload(),
    };
  });
}

/** The rule file at an address, through the shell's HTTP service: { ok, status, text }. */
export async function fetchBadgeRuleFile(url, fetch = shellFetch) {
  const response = await fetch(url, {
    method: 'GET',
    headers: { Accept: 'application/json, text/plain' },
    timeout: FETCH_TIMEOUT_MS,
    maxBodyBytes: RULE_FILE_MAX_BYTES,
  });
  if (!response.ok) return { ok: false, status: response.status };
  return { ok: true, status: response.status, text: await response.text() };
}

// The last path segment of an address, else the address.
function nameOfAddress(url) {
  try {
    const segment = new URL(url).pathname.split('/').filter(Boolean).pop();
    return segment ? decodeURIComponent(segment) : url;
  } catch {
    return url;
  }
}

const failure = (error, extra = {}) => ({ ok: false, error: { code: error, ...extra } });

/**
 * Imports a source from pasted text (which wins) or from an address:
 * { ok: true, sources, source } with the new active source at the end (an
 * old one of the same address taken out), or { ok: false, error: { code,
 * status? } } with code from IMPORT_ERRORS or a rule-file parse error.
 */
export async function importBadgeSource(sources, { url = '', pasted = '' } = {}, { fetchFile = fetchBadgeRuleFile, now = Date.now } = {}) {
  const list = Array.isArray(sources) ? sources : [];
  const address = String(url).trim();
  const text = String(pasted);
  let source;
  let body;
  if (text.trim() !== '') {
    const earlier = list.filter((entry) => String(entry?.url ?? '').startsWith(PASTED_PREFIX)).length;
    source = { url: `${PASTED_PREFIX}${now()}`, name: `${PASTED_NAME}${earlier + 1}` };
    body = text;
  } else if (address !== '') {
    if (!/^https?:\/\//i.test(address)) return failure(IMPORT_ERRORS.badScheme);
    let answer;
    try {
      answer = await fetchFile(address);
    } catch {
      return failure(IMPORT_ERRORS.failed);
    }
    if (!answer?.ok) return failure(IMPORT_ERRORS.http, { status: answer?.status });
    source = { url: address, name: nameOfAddress(address) };
    body = answer.text;
  } else {
    return failure(IMPORT_ERRORS.needInput);
  }
  const parsed = parseBadgeSource(body);
  if (!parsed.ok) return failure(parsed.error);
  const added = { ...source, payload: parsed.payload, isActive: true };
  return { ok: true, source: added, sources: [...list.filter((entry) => !sameUrl(entry?.url, added.url)), added] };
}

/** The list with the source of that address switched on or off. */
export const toggleBadgeSource = (sources, url) => sources.map((entry) => (
  entry.url === url ? { ...entry, isActive: !entry.isActive } : entry
));

/** The list without the source of that address; the default stays. */
export const removeBadgeSource = (sources, url) => sources.filter((entry) => entry.isDefault || entry.url !== url);
