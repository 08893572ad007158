import { describe, expect, it } from 'vitest';
import { localImageUrl } from './localImages.js';

describe('localImageUrl', () => {
  it.each([
    ['https://image.example/t/p/w342/a.jpg', 'https://image.example/t/p/w342/a.jpg'],
    ['data:image/png;base64,AA==', 'data:image/png;base64,AA=='],
    ['/media/Films/Heat (1995)/poster.jpg', '/local-image?path=%2Fmedia%2FFilms%2FHeat%20(1995)%2Fposter.jpg'],
    ['/m/a&b?#.png', '/local-image?path=%2Fm%2Fa%26b%3F%23.png'],
    ['', ''],
    [null, ''],
  ])('%s', (value, url) => {
    expect(localImageUrl(value)).toBe(url);
  });
});
