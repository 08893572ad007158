import { describe, expect, it } from 'vitest';
import { formatSeekTime, seekTarget, seekWindow } from './timeshift.js';

describe('formatSeekTime', () => {
  it.each([
    [0, '0:00'], [59.9, '0:59'], [61, '1:01'], [3599, '59:59'], [3600, '1:00:00'], [3725, '1:02:05'],
    [-1, '0:00'], [Number.NaN, '0:00'], [Number.POSITIVE_INFINITY, '0:00'],
  ])('%s s is %s', (seconds, text) => expect(formatSeekTime(seconds)).toBe(text));
});

describe('seekWindow', () => {
  it('places the position inside the cached window and keeps the distance to live', () => {
    expect(seekWindow({ cacheStart: 100, cacheEnd: 400, timePos: 175, behindLive: 225, cachedDuration: 300 }))
      .toEqual({ cacheStart: 100, cached: 300, elapsed: 75, fraction: 0.25, behind: 225 });
  });

  it.each([
    ['no update', null],
    ['a window of exactly 1 s', { cacheStart: 0, cacheEnd: 1, timePos: 0, cachedDuration: 1 }],
    ['no cached duration at all', { cacheStart: 5, timePos: 5 }],
  ])('has nothing to seek in with %s', (_, update) => expect(seekWindow(update)).toBeNull());

  it('derives missing parts from the window ends and clamps the fill', () => {
    const window = seekWindow({ cacheStart: 10, cacheEnd: 70, timePos: 90 });
    expect(window).toMatchObject({ cached: 60, fraction: 1, behind: 0 });
    expect(seekTarget(window, 0.5)).toBe(40);
    expect(seekTarget(window, 2)).toBe(70);
    expect(seekTarget(window, Number.NaN)).toBe(10);
  });
});
