// The debrid services' common request and the rules every provider shares:
// which files play, how sizes and progress read.
import { shellFetch } from '../../platform/shellFetch.js';

const REQUEST_TIMEOUT_MS = 20_000;
const MAX_BODY_BYTES = 8 * 1024 * 1024;

/** A failure of a cloud provider's answer, told apart from other errors by its name. */
export class CloudApiError extends Error {
  constructor(message) {
    super(message);
    this.name = 'CloudApiError';
  }
}

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error ?? ''));

/**
 * GET `url` with the key as a bearer token; answers the parsed JSON, or null
 * for a blank body. `fetch` is the shell's HTTP fetch.
 */
export async function cloudGet(url, apiKey, { fetch = shellFetch } = {}) {
  let response;
  try {
    response = await fetch(url, {
      method: 'GET',
      headers: { Authorization: `Bearer ${String(apiKey ?? '').trim()}`, Accept: 'application/json' },
      timeout: REQUEST_TIMEOUT_MS,
      maxBodyBytes: MAX_BODY_BYTES,
    });
  } catch (error) {
    throw new CloudApiError(errorText(error));
  }
  if (!response) throw new CloudApiError(`No response from ${url.split('?')[0]}`);
  const body = await response.text();
  if (String(body ?? '').trim() === '') return null;
  try {
    return JSON.parse(body);
  } catch {
    throw new CloudApiError(`Invalid JSON response (HTTP ${response.status}).`);
  }
}

/** `base` + `path` with the query's values form-encoded. */
export function withQuery(base, path, query = {}) {
  const pairs = Object.entries(query).map(([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(String(value))}`);
  return `${base}${path}${pairs.length ? `?${pairs.join('&')}` : ''}`;
}

const VIDEO_EXTENSIONS = new Set([
  '3g2', '3gp', 'avi', 'divx', 'flv', 'm2ts', 'm4v', 'mkv', 'mov', 'mp4', 'mpeg', 'mpg', 'mts', 'ogm', 'ogv', 'ts',
  'webm', 'wmv',
]);

/** A video by its MIME type or, failing that, by its name's extension. */
export function isPlayableFile(name, mimeType) {
  if (String(mimeType ?? '').toLowerCase().startsWith('video/')) return true;
  const text = String(name ?? '');
  const dot = text.lastIndexOf('.');
  return dot >= 0 && VIDEO_EXTENSIONS.has(text.slice(dot + 1).toLowerCase());
}

/** Progress as a fraction 0..1: values above 1 are percentages; anything else that is no number is none. */
export function progressFraction(value) {
  if (value === null || value === undefined || value === '') return null;
  const number = Number(value);
  if (!Number.isFinite(number)) return null;
  const fraction = number > 1 ? number / 100 : number;
  return Math.min(1, Math.max(0, fraction));
}

/** The sum of the positive sizes, or null when nothing is counted. */
export function sumSizes(files) {
  const total = files.reduce((sum, file) => sum + (Number(file.sizeBytes) > 0 ? Number(file.sizeBytes) : 0), 0);
  return total > 0 ? total : null;
}

const GIB = 1024 ** 3;
const MIB = 1024 ** 2;
const KIB = 1024;

/** "1.50 GB", "12.0 MB", "3.5 KB", "12 B"; an empty text for nothing. */
export function formatCloudSize(bytes) {
  const size = Number(bytes);
  if (!Number.isFinite(size) || size <= 0) return '';
  if (size >= GIB) return `${(size / GIB).toFixed(2)} GB`;
  if (size >= MIB) return `${(size / MIB).toFixed(1)} MB`;
  if (size >= KIB) return `${(size / KIB).toFixed(1)} KB`;
  return `${size} B`;
}

export const itemKey = (item) => `${item.providerId}:${item.type}:${item.id}`;
export const fileKey = (file) => file.id ?? file.name;

