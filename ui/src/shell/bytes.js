// Bytes travel over the bridge as base64 text.

const CHUNK = 0x8000;

/** Uint8Array (or ArrayBuffer, or a view) to base64 text. */
export function toBase64(data) {
  const bytes = asBytes(data);
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

/** Base64 text to a Uint8Array. */
export function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Base64 text from outside to a Uint8Array, or null when it is not well-formed base64. */
export function fromBase64Strict(text) {
  if (typeof text !== 'string' || !/^[A-Za-z0-9+/]*={0,2}$/.test(text) || text.length % 4 === 1) return null;
  return fromBase64(text);
}

/** A Uint8Array over an ArrayBuffer, a typed array, a DataView or a list of byte values. */
export function asBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (Array.isArray(data)) return Uint8Array.from(data);
  throw new TypeError('expected bytes: a Uint8Array, an ArrayBuffer or a list of byte values');
}
