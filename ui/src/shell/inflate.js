import { Inflate } from 'pako';

/**
 * Inflates a zlib or gzip stream (with `raw`, a bare deflate stream) chunk by
 * chunk and gives up as soon as the output passes `limit` bytes, so a small
 * hostile input cannot make the page allocate gigabytes. Answers the bytes, or
 * null for a broken, unfinished or oversized stream.
 */
export function inflateAtMost(bytes, limit, { raw = false } = {}) {
  if (!bytes) return null;
  const inflater = new Inflate(raw ? { raw: true } : undefined);
  const chunks = [];
  let total = 0;
  inflater.onData = (chunk) => {
    total += chunk.length;
    if (total > limit) throw new Error('inflated data passes its limit');
    chunks.push(chunk);
  };
  try {
    inflater.push(bytes, true);
  } catch {
    return null;
  }
  if (inflater.err || !inflater.ended) return null;
  const out = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    out.set(chunk, offset);
    offset += chunk.length;
  }
  return out;
}
