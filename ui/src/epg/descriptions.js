import { inflateAtMost } from '../shell/inflate.js';
import { fromBase64Strict } from '../shell/bytes.js';

const PREFIX = 'COMPRESSED:';
// A stored description is a few kilobytes; anything that inflates past this is
// hostile or broken and keeps its undecoded text.
export const MAX_INFLATED_BYTES = 1024 * 1024;


/** A stored programme description as text: "COMPRESSED:" values are inflated; null for none. */
export function decodeDescription(value) {
  if (value === null || value === undefined || value === '') return null;
  const text = String(value);
  if (!text.startsWith(PREFIX)) return text;
  const rest = text.slice(PREFIX.length);
  if (rest.length < 10) return rest;
  try {
    const bytes = fromBase64Strict(rest);
    if (!bytes) return rest;
    const inflated = inflateAtMost(bytes, MAX_INFLATED_BYTES);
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
