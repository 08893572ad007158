// The account's compact record of the watched episodes of a title: an anchor
// video id, a count and the Base64 text of a zlib-deflated bit array, joined
// with ":". Bit i (least significant first within each byte) stands for the
// i-th video of the title's video list. The anchor may itself hold ":"; it is
// everything before the last two parts.
import { Deflate } from 'pako';
import { inflateAtMost } from '../../shell/inflate.js';
import { fromBase64Strict } from '../../shell/bytes.js';

// A title with more videos than this does not exist; a larger count is a
// broken or hostile field and decodes to nothing.
export const MAX_WATCHED_COUNT = 100_000;

const COUNT = /^[1-9]\d*$/;

const hasEpisode = (video) => video?.season != null && video?.episode != null;

function bytesBase64(bytes) {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

/**
 * The ids of the watched videos a field names, as a Set. `videos` is the
 * title's video list; only videos with a season and an episode count. Any
 * fault of the field gives an empty set.
 */
export function decodeStremioWatched(text, videos) {
  const watched = new Set();
  if (typeof text !== 'string' || !Array.isArray(videos)) return watched;
  const parts = text.split(':');
  if (parts.length < 3) return watched;
  const data = parts.pop();
  const countText = parts.pop();
  const anchor = parts.join(':');
  if (!COUNT.test(countText)) return watched;
  const count = Number(countText);
  if (count > MAX_WATCHED_COUNT) return watched;
  // The field comes from the network: inflating stops as soon as the output passes what `count` bits can take.
  const bits = inflateAtMost(fromBase64Strict(data), Math.ceil(count / 8));
  if (!bits) return watched;
  const at = videos.findIndex((video) => String(video?.id) === anchor);
  const offset = at >= 0 ? count - at - 1 : 0;
  videos.forEach((video, i) => {
    if (!hasEpisode(video)) return;
    const bit = i + offset;
    if (bit < 0 || bit >= bits.length * 8) return;
    if (bits[bit >> 3] & (1 << (bit & 7))) watched.add(String(video.id));
  });
  return watched;
}

/**
 * The field for the watched ids (any iterable) over `videos`; null when none
 * of the videos is watched or encoding fails.
 */
export function encodeStremioWatched(watchedIds, videos) {
  if (!Array.isArray(videos)) return null;
  const wanted = new Set([...(watchedIds ?? [])].map(String));
  let last = -1;
  videos.forEach((video, i) => {
    if (wanted.has(String(video?.id))) last = i;
  });
  if (last < 0) return null;
  const count = last + 1;
  const bits = new Uint8Array(Math.ceil(count / 8));
  for (let i = 0; i < count; i += 1) {
    if (wanted.has(String(videos[i]?.id))) bits[i >> 3] |= 1 << (i & 7);
  }
  try {
    const deflater = new Deflate();
    deflater.push(bits, true);
    if (deflater.err) return null;
    return `${videos[last].id}:${count}:${bytesBase64(deflater.result)}`;
  } catch {
    return null;
  }
}
