import { describe, expect, it } from 'vitest';
import { channelLetterKey, clipToNextStart, cssPixels, guideRowHeight, layoutProgramBlock } from './layout.js';
import { stepAnchor, windowScale } from './timeWindow.js';

const H = 3_600_000;
const WS = Date.parse('2026-03-01T10:00:00Z');
const block = (start, end) => layoutProgramBlock({ start: new Date(start), end: new Date(end) }, new Date(WS), new Date(WS + 5 * H), 200);

describe('layoutProgramBlock', () => {
  it.each([
    ['30 s inside the left edge is not drawn', WS - H, WS + 30_000, { visible: false }],
    ['started before the window: from 0, width raw - 2', WS - 2 * 60_000, WS + 30 * 60_000, { visible: true, left: 0, width: 100 - 2 }],
    ['5 minutes at 200 px/h is drawn 20 px wide', WS + H, WS + H + 5 * 60_000, { visible: true, left: 200, width: 20 }],
    ['30 s inside the right edge is not drawn', WS + 5 * H - 30_000, WS + 6 * H, { visible: false }],
    ['ends at the window start', WS - H, WS, { visible: false }],
    ['unreadable times', 'x', 'y', { visible: false }],
  ])('%s', (_name, start, end, expected) => {
    expect(block(start, end)).toMatchObject(expected);
  });

  it('gives a block that started before the window at least 1 px', () => {
    const program = { start: new Date(WS - H), end: new Date(WS + 61_000) };
    expect(layoutProgramBlock(program, new Date(WS), new Date(WS + 5 * H), 150)).toMatchObject({ visible: true, left: 0, width: 1 });
  });

  it('ends an overlapping block where the next one starts', () => {
    const drawn = clipToNextStart([
      { id: 'a', start: WS, end: WS + 2 * H }, { id: 'b', start: WS + H, end: WS + 3 * H },
    ]);
    expect(drawn[0]).toMatchObject({ end: WS + H, unclippedEnd: WS + 2 * H });
    expect(drawn[1].end).toBe(WS + 3 * H);
  });
});

describe('time window', () => {
  it.each([
    [1000, 2, 5, { visibleHours: 5, pixelsPerHour: 200 }],
    [300, 2, 5, { visibleHours: 2, pixelsPerHour: 150 }],
    [900, 3, 3, { visibleHours: 3, pixelsPerHour: 300 }],
    [0, 2, 5, { visibleHours: 2, pixelsPerHour: 200 }],
  ])('width %i in [%i, %i] hours', (width, min, max, expected) => {
    expect(windowScale(width, min, max)).toEqual(expected);
  });

  it('steps back to the start of the hour, then by whole hours', () => {
    const hour = new Date(2026, 2, 1, 10).getTime();
    expect(stepAnchor(hour + 20 * 60_000, -1)).toBe(hour);
    expect(stepAnchor(hour, -1)).toBe(hour - H);
    expect(stepAnchor(hour + 20 * 60_000, 1)).toBe(hour + H);
  });
});

describe('channel letters and row heights', () => {
  it.each([['  Éclair', 'E'], ['3sat', '#'], ['', '#'], ['zdf', 'Z'], ['Ωmega', '#']])('%s gives %s', (name, key) => {
    expect(channelLetterKey(name)).toBe(key);
  });

  it.each([
    [{}, '', 57],
    [{}, '64px', 65],
    [{ bitrate: true }, '4.5rem', 73],
    [{ nameLine: true }, 'auto', 77],
    [{ nameLine: true, bitrate: true }, '', 89],
  ])('row height of %o with %s', (variant, value, expected) => {
    expect(guideRowHeight(variant, () => value)).toBe(expected);
  });

  it('reads lengths as numbers, px or rem', () => {
    expect([cssPixels('12'), cssPixels(' 12px '), cssPixels('2rem'), cssPixels('1em')]).toEqual([12, 12, 32, NaN]);
  });
});
