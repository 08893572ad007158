import { inflateAtMost } from '../shell/inflate.js';
import { decodeSubtitleBytes } from './decode.js';

// Subtitle sites hand out small ZIP archives; this reads just enough of the
// format to find the subtitle files in one and inflate them. A hostile archive
// can claim any sizes and hold any number of headers, so the output of one
// entry and the headers read are both capped.

export const MAX_ENTRY_BYTES = 20 * 1024 * 1024;
export const MAX_ZIP_HEADERS = 1_000;

const END_OF_DIRECTORY = 0x06054b50;
const DIRECTORY_HEADER = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;
const END_RECORD_SIZE = 22;
const END_SEARCH_SPAN = 65_557;
const DIRECTORY_HEADER_SIZE = 46;
const LOCAL_HEADER_SIZE = 30;
const SUBTITLE_NAME = /\.(srt|vtt)$/i;

const utf8 = new TextDecoder('utf-8');

function reader(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return {
    u16: (at) => (at + 2 <= bytes.length ? view.getUint16(at, true) : 0),
    u32: (at) => (at + 4 <= bytes.length ? view.getUint32(at, true) : 0),
    name: (at, length) => utf8.decode(bytes.subarray(at, Math.min(bytes.length, at + length))),
  };
}

function findEndOfDirectory(bytes, read) {
  const stop = Math.max(0, bytes.length - END_SEARCH_SPAN);
  for (let at = bytes.length - END_RECORD_SIZE; at >= stop; at -= 1) {
    if (read.u32(at) === END_OF_DIRECTORY) return at;
  }
  return -1;
}

function centralDirectoryEntries(bytes, read, endRecord) {
  const entries = [];
  const size = read.u32(endRecord + 12);
  let at = read.u32(endRecord + 16);
  const end = Math.min(bytes.length, at + size);
  for (let headers = 0; headers < MAX_ZIP_HEADERS && end - at >= DIRECTORY_HEADER_SIZE; headers += 1) {
    if (read.u32(at) !== DIRECTORY_HEADER) break;
    const nameLength = read.u16(at + 28);
    const extraLength = read.u16(at + 30);
    const commentLength = read.u16(at + 32);
    const localHeader = read.u32(at + 42);
    const fileName = read.name(at + DIRECTORY_HEADER_SIZE, nameLength);
    // The local header may carry a different extra field than the directory.
    const local = read.u32(localHeader) === LOCAL_HEADER;
    const dataStart = localHeader + LOCAL_HEADER_SIZE
      + (local ? read.u16(localHeader + 26) + read.u16(localHeader + 28) : nameLength + extraLength);
    if (SUBTITLE_NAME.test(fileName)) {
      entries.push({
        fileName,
        compressionMethod: read.u16(at + 10),
        compressedSize: read.u32(at + 20),
        uncompressedSize: read.u32(at + 24),
        dataStart,
      });
    }
    at += DIRECTORY_HEADER_SIZE + nameLength + extraLength + commentLength;
  }
  return entries;
}

// Where the next local or directory header starts ("PK" 03 04 or "PK" 01 02).
function nextHeader(bytes, from) {
  for (let at = from; at + 3 < bytes.length; at += 1) {
    if (bytes[at] === 0x50 && bytes[at + 1] === 0x4b && (bytes[at + 2] === 3 || bytes[at + 2] === 1)
      && bytes[at + 3] === bytes[at + 2] + 1) return at;
  }
  return bytes.length;
}

// For archives without a central directory: the local headers in order. Sizes
// written after the data (in a descriptor) read as 0 here and are taken as
// the distance to the next header.
function localHeaderEntries(bytes, read) {
  const entries = [];
  let at = 0;
  for (let headers = 0; headers < MAX_ZIP_HEADERS && at + LOCAL_HEADER_SIZE <= bytes.length;) {
    if (read.u32(at) !== LOCAL_HEADER) {
      at += 1;
      continue;
    }
    headers += 1;
    const nameLength = read.u16(at + 26);
    const dataStart = at + LOCAL_HEADER_SIZE + nameLength + read.u16(at + 28);
    let compressedSize = read.u32(at + 18);
    if (compressedSize === 0) compressedSize = nextHeader(bytes, dataStart) - dataStart;
    const uncompressedSize = read.u32(at + 22) || compressedSize;
    const fileName = read.name(at + LOCAL_HEADER_SIZE, nameLength);
    if (SUBTITLE_NAME.test(fileName)) {
      entries.push({ fileName, compressionMethod: read.u16(at + 8), compressedSize, uncompressedSize, dataStart });
    }
    at = Math.max(at + 1, dataStart + compressedSize);
  }
  return entries;
}

/** The ".srt" and ".vtt" files of a ZIP archive, each as a `ZipEntry`. */
export function listZipSubtitleEntries(input) {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input ?? []);
  if (bytes.length < LOCAL_HEADER_SIZE) return [];
  const read = reader(bytes);
  const endRecord = findEndOfDirectory(bytes, read);
  const listed = endRecord >= 0 ? centralDirectoryEntries(bytes, read, endRecord) : [];
  return listed.length > 0 ? listed : localHeaderEntries(bytes, read);
}

// The platform's raw-deflate stream, read until it ends or passes the cap.
async function inflateWithStream(data, limit) {
  if (typeof DecompressionStream === 'undefined') return null;
  try {
    const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    const streamReader = stream.getReader();
    const parts = [];
    let total = 0;
    for (;;) {
      const { done, value } = await streamReader.read();
      if (done) break;
      total += value.length;
      if (total > limit) {
        await streamReader.cancel().catch(() => {});
        return null;
      }
      parts.push(value);
    }
    const out = new Uint8Array(total);
    let offset = 0;
    for (const part of parts) {
      out.set(part, offset);
      offset += part.length;
    }
    return out;
  } catch {
    return null;
  }
}

/**
 * The text of one entry, or null for an unknown method, a broken stream or an
 * entry that inflates to more than MAX_ENTRY_BYTES. Deflated data is tried as
 * raw deflate, through the platform's stream, then as a zlib stream.
 */
export async function extractZipEntry(input, entry, { limit = MAX_ENTRY_BYTES } = {}) {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input ?? []);
  if (!entry || entry.dataStart >= bytes.length) return null;
  const end = entry.compressedSize > 0 ? entry.dataStart + entry.compressedSize : bytes.length;
  const data = bytes.subarray(entry.dataStart, Math.min(bytes.length, end));
  if (entry.compressionMethod === 0) return data.length <= limit ? decodeSubtitleBytes(data) : null;
  if (entry.compressionMethod !== 8) return null;
  const attempts = [
    () => inflateAtMost(data, limit, { raw: true }),
    () => inflateWithStream(data, limit),
    () => inflateAtMost(data, limit),
  ];
  for (const attempt of attempts) {
    const inflated = await attempt();
    if (!inflated || inflated.length === 0) continue;
    const text = decodeSubtitleBytes(inflated);
    if (text !== '') return text;
  }
  return null;
}
