// @vitest-environment node
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { deflateRaw } from 'pako';
import { extractZipEntry, listZipSubtitleEntries } from './zip.js';
import { decodeSubtitleBytes } from './decode.js';

const fixture = (name) => new Uint8Array(readFileSync(join(import.meta.dirname, '../../../tests/fixtures/subtitles', name)));

describe('listZipSubtitleEntries and extractZipEntry', () => {
  it.each([
    ['stored, through the central directory', 'stored.zip', ['Movie.2020.en.srt'], [0]],
    ['deflated, any case of the extension', 'deflated.zip', ['Movie.2020.EN.SRT', 'extra/Movie.vtt'], [8, 8]],
    ['without a central directory, sizes in descriptors', 'no_directory.zip', ['first.srt', 'second.srt'], [8, 8]],
    ['only styled subtitles', 'only_ass.zip', [], []],
  ])('%s', async (_case, file, names, methods) => {
    const bytes = fixture(file);
    const entries = listZipSubtitleEntries(bytes);
    expect(entries.map((e) => e.fileName)).toEqual(names);
    expect(entries.map((e) => e.compressionMethod)).toEqual(methods);
    for (const entry of entries) {
      const text = await extractZipEntry(bytes, entry);
      expect(text).toMatch(/1[.,]000 --> /);
    }
  });

  it('reads an entry with a trailing descriptor to its own end', async () => {
    const bytes = fixture('no_directory.zip');
    const [first, second] = listZipSubtitleEntries(bytes);
    expect(await extractZipEntry(bytes, first)).toContain('Hello there');
    expect(await extractZipEntry(bytes, second)).toContain('HELLO THERE');
  });

  it('gives null for an entry that inflates past the cap, and for an unknown method', async () => {
    const bomb = fixture('bomb.zip');
    const [entry] = listZipSubtitleEntries(bomb);
    expect(entry.fileName).toBe('bomb.srt');
    expect(await extractZipEntry(bomb, entry)).toBeNull();
    const small = deflateRaw(new TextEncoder().encode('1\n00:00:01,000 --> 00:00:02,000\nHi\n'));
    const entryOf = (method) => ({ compressionMethod: method, compressedSize: small.length, dataStart: 0 });
    expect(await extractZipEntry(small, entryOf(8), { limit: 16 })).toBeNull();
    expect(await extractZipEntry(small, entryOf(8))).toContain('Hi');
    expect(await extractZipEntry(small, entryOf(12))).toBeNull();
  });

  it('stops reading headers after a thousand of them', () => {
    const header = (name) => {
      const raw = new TextEncoder().encode(name);
      const bytes = new Uint8Array(30 + raw.length);
      const view = new DataView(bytes.buffer);
      view.setUint32(0, 0x04034b50, true);
      view.setUint16(26, raw.length, true);
      bytes.set(raw, 30);
      return bytes;
    };
    const parts = Array.from({ length: 1_200 }, (_, i) => header(`${i}.srt`));
    const bytes = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    parts.reduce((at, part) => (bytes.set(part, at), at + part.length), 0);
    expect(listZipSubtitleEntries(bytes)).toHaveLength(1_000);
  });
});

describe('decodeSubtitleBytes', () => {
  it.each([
    ['UTF-8 with a byte-order mark', 'utf8_bom.srt', 'Grüße, naïve café'],
    ['UTF-16 little-endian', 'utf16le.srt', 'Grüße 日本語'],
    ['UTF-16 big-endian', 'utf16be.srt', 'Grüße 日本語'],
    ['Windows-1256 Arabic', 'arabic_1256.srt', 'مرحبا بكم في الفيلم'],
    ['Windows-1252 accents', 'accents_1252.srt', 'Où est la bibliothèque? Ça coûte déjà trop.'],
  ])('%s', (_case, file, line) => {
    const text = decodeSubtitleBytes(fixture(file));
    expect(text.startsWith('1\n00:00:01,000')).toBe(true);
    expect(text).toContain(line);
  });

  it('gives an empty text for no bytes', () => {
    expect(decodeSubtitleBytes(new Uint8Array())).toBe('');
  });
});
