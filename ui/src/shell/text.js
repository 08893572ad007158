import { invoke } from './core.js';
import { toBase64 } from './bytes.js';

/**
 * Bytes decoded by the shell as the native playlist sync decodes a body: the
 * Content-Type's charset or a byte-order mark, else UTF-8, and for a body that
 * declares nothing and is not UTF-8 the legacy encoding the shell detects.
 * Resolves with `{ text, detectedEncoding }`; detectedEncoding is null unless
 * the shell had to detect one.
 */
export function decodeText(bytes, contentType = null) {
  return invoke('plugin:text|decode', { bodyBase64: toBase64(bytes), contentType: contentType ?? null });
}
