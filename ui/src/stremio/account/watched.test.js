// @vitest-environment node
import { deflate, inflate } from 'pako';
import { describe, expect, it } from 'vitest';
import { decodeStremioWatched, encodeStremioWatched } from './watched.js';

const episodes = (count, series = 'tt7') => Array.from({ length: count }, (_, i) => ({
  id: `${series}:1:${i + 1}`, season: 1, episode: i + 1,
}));
const base64 = (bytes) => btoa(String.fromCharCode(...bytes));
const dataBytes = (text) => inflate(Uint8Array.from(atob(text.split(':').pop()), (c) => c.charCodeAt(0)));

describe('the watched field', () => {
  it('keeps an anchor that holds ":" whole and decodes what it encoded', () => {
    const videos = episodes(12);
    const watched = ['tt7:1:2', 'tt7:1:9', 'tt7:1:10'];
    const text = encodeStremioWatched(watched, videos);
    expect(text.startsWith('tt7:1:10:10:')).toBe(true);
    expect([...decodeStremioWatched(text, videos)].sort()).toEqual([...watched].sort());
  });

  it('of only the first video has count 1 and one byte', () => {
    const text = encodeStremioWatched(new Set(['tt7:1:1']), episodes(5));
    expect(text.split(':').slice(0, -1)).toEqual(['tt7', '1', '1', '1']);
    expect([...dataBytes(text)]).toEqual([1]);
  });

  it('is no text when nothing listed is watched', () => {
    expect(encodeStremioWatched([], episodes(3))).toBeNull();
    expect(encodeStremioWatched(['elsewhere'], episodes(3))).toBeNull();
  });

  it('shifts by the anchor found in the local list, and by nothing when it is missing', () => {
    const text = encodeStremioWatched(['tt7:1:2', 'tt7:1:3'], episodes(3));
    // The local list lacks the first episode: the anchor stands one place earlier.
    expect([...decodeStremioWatched(text, episodes(3).slice(1))]).toEqual(['tt7:1:2', 'tt7:1:3']);
    // An anchor the list does not have: bit i is video i.
    const other = [{ id: 'a', season: 1, episode: 1 }, { id: 'b', season: 1, episode: 2 }, { id: 'c', season: 1, episode: 3 }];
    expect([...decodeStremioWatched(text, other)]).toEqual(['b', 'c']);
  });

  it('names only videos with a season and an episode', () => {
    const videos = [{ id: 'trailer' }, ...episodes(2)];
    const text = encodeStremioWatched(['trailer', 'tt7:1:2'], videos);
    expect([...decodeStremioWatched(text, videos)]).toEqual(['tt7:1:2']);
  });

  it.each([
    ['too few parts', 'tt7:AAAA'],
    ['a zero count', `tt7:1:1:0:${base64(deflate(Uint8Array.of(1)))}`],
    ['a count that is no number', `tt7:1:1:x1:${base64(deflate(Uint8Array.of(1)))}`],
    ['data that is no Base64', 'tt7:1:1:1:%%%%'],
    ['data that is no zlib stream', `tt7:1:1:1:${base64(Uint8Array.of(1, 2, 3, 4))}`],
    ['a count past any title', `tt7:1:1:100001:${base64(deflate(Uint8Array.of(1)))}`],
    ['data that inflates past its count', `tt7:1:1:8:${base64(deflate(new Uint8Array(4096).fill(255)))}`],
  ])('decodes to nothing for %s', (_, text) => {
    expect(decodeStremioWatched(text, episodes(8)).size).toBe(0);
  });
});
