import { Inflate } from 'pako';

const PREFIX = 'COMPRESSED:';
// A stored description is a few kilobytes; anything that inflates past this is
// hostile or broken and keeps its undecoded text.
export const MAX_INFLATED_BYTES = 1024 * 1024;

function base64Bytes(text) {
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(text) || text.length % 4 === 1) return null;
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Inflates a zlib or gzip stream chunk by chunk and gives up once the output
// passes the cap, so a small input cannot make the page allocate gigabytes.
function inflateBounded(bytes) {
  const inflater = new Inflate();
  let total = 0;
  let tooLarge = false;
  const chunks = [];
  inflater.onData = (chunk) => {
    total += chunk.length;
    if (total > MAX_INFLATED_BYTES) {
      tooLarge = true;
      throw new Error('inflated description too large');
    }
    chunks.push(chunk);
  };
  try {
    inflater.push(bytes, true);
  } catch {
    return null;
  }
  if (tooLarge || inflater.err || !inflater.ended) return null;
  const out = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    out.set(chunk, offset);
    offset += chunk.length;
  }
  return out;
}

/** A stored programme description as text: "COMPRESSED:" values are inflated; null for none. */
export function decodeDescription(value) {
  if (value === null || value === undefined || value === '') return null;
  const text = String(value);
  if (!text.startsWith(PREFIX)) return text;
  const rest = text.slice(PREFIX.length);
  if (rest.length < 10) return rest;
  try {
    const bytes = base64Bytes(rest);
    if (!bytes) return rest;
    const inflated = inflateBounded(bytes);
    if (!inflated) return rest;
    return new TextDecoder('utf-8', { fatal: true }).decode(inflated);
  } catch {
    return rest;
  }
}

/** Milliseconds of a Date or a date text; NaN for anything unreadable. */
export function toEpochMs(value) {
  if (value instanceof Date) return value.getTime();
  if (value === null || value === undefined || value === '') return NaN;
  return new Date(value).getTime();
}

/** The programme with its description decoded (the stored one kept when decoding gives nothing). */
export function withDecodedDescription(program) {
  const decoded = decodeDescription(program.description);
  return decoded === null ? program : { ...program, description: decoded };
}
