// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { deflate, gzip } from 'pako';
import { decodeDescription, MAX_INFLATED_BYTES, toEpochMs } from './descriptions.js';

const base64 = (bytes) => btoa(String.fromCharCode(...bytes));
const compressed = (bytes) => `COMPRESSED:${base64(bytes)}`;

describe('decodeDescription', () => {
  const text = 'Évening news — the day in review';
  it.each([
    ['zlib stream', compressed(deflate(new TextEncoder().encode(text))), text],
    ['gzip stream', compressed(gzip(new TextEncoder().encode(text))), text],
    ['rest under 10 characters', 'COMPRESSED:abc', 'abc'],
    ['bad base64', 'COMPRESSED:!!not base64 at all!!', '!!not base64 at all!!'],
    ['valid base64 that is no zlib stream', `COMPRESSED:${btoa('plain words here')}`, btoa('plain words here')],
    ['no prefix', 'Plain text', 'Plain text'],
    ['empty', '', null],
    ['missing', null, null],
  ])('%s', (_name, input, expected) => {
    expect(decodeDescription(input)).toBe(expected);
  });

  it('keeps the stored text when the stream inflates past 1 MiB', () => {
    const bomb = deflate(new Uint8Array(MAX_INFLATED_BYTES + 1));
    const input = compressed(bomb);
    expect(decodeDescription(input)).toBe(input.slice('COMPRESSED:'.length));
    expect(decodeDescription(compressed(deflate(new Uint8Array(1000).fill(65))))).toBe('A'.repeat(1000));
  });
});

describe('toEpochMs', () => {
  it.each([
    [new Date(1_700_000_000_000), 1_700_000_000_000],
    ['2023-11-14T22:13:20.000Z', 1_700_000_000_000],
    ['not a date', NaN],
    [null, NaN],
  ])('%s', (input, expected) => expect(toEpochMs(input)).toBe(expected));
});
