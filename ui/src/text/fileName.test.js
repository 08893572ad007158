// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { fileKey, pathInside, safeFileName } from './fileName.js';

describe('safeFileName', () => {
  it.each([
    ['Show: A/B', 'Show_ A_B'],
    ['a\\b|c?d*e"f<g>h', 'a_b_c_d_e_f_g_h'],
    ['tab\there\u0000nul', 'tab_here_nul'],
    ['...hidden', 'hidden'],
    ['  spaced  ', 'spaced'],
    ['.', ''],
    ['..', ''],
    ['', ''],
  ])('%j -> %j', (name, expected) => {
    expect(safeFileName(name)).toBe(expected);
  });

  it('keeps at most 255 bytes without splitting a character', () => {
    const name = safeFileName('é'.repeat(200));
    expect(new TextEncoder().encode(name).length).toBeLessThanOrEqual(255);
    expect(name).toBe('é'.repeat(127));
  });
});

describe('pathInside', () => {
  it('joins safe parts under the base', () => {
    expect(pathInside('/home/u/Downloads/', ['Show: A/B', 'Season 2'])).toEqual({ ok: true, value: '/home/u/Downloads/Show_ A_B/Season 2' });
  });

  it('refuses a part that leaves nothing usable, so ".." cannot climb out', () => {
    expect(pathInside('/d', ['..', 'Season 1']).ok).toBe(false);
    expect(pathInside('/d', ['../..']).value).toBe('/d/_..');
  });
});

describe('fileKey', () => {
  it.each([
    ['a file URL of a Linux path keeps its root', 'file:///home/u/Film.mp4', '/home/u/Film.mp4'],
    ['a file URL of a drive path loses the slash before the drive and the case', 'file:///C:/Media/Film.mp4', 'c:/media/film.mp4'],
    ['backslashes become slashes', 'C:\\Media\\Film.mp4', 'c:/media/film.mp4'],
    ['any other path keeps its case', '/m/FILM.mp4', '/m/FILM.mp4'],
  ])('%s', (_, path, expected) => {
    expect(fileKey(path)).toBe(expected);
  });
});
