import { describe, expect, it } from 'vitest';
import { placeMenu, placeUnderAnchor } from './menuPlacement.js';

const view = { width: 1000, height: 800 };
const menu = { width: 200, height: 300 };

describe('placeMenu', () => {
  it.each([
    ['opens down from a pointer in the upper half', { x: 100, y: 100 }, { left: 100, top: 100 }],
    ['opens up from a pointer in the lower half', { x: 100, y: 600 }, { left: 100, top: 300 }],
    ['keeps 10 px from the right edge', { x: 950, y: 100 }, { left: 790, top: 100 }],
    ['keeps 10 px from the top when opening up from near the middle', { x: 5, y: 401 }, { left: 10, top: 101 }],
  ])('%s', (_, pointer, expected) => {
    expect(placeMenu(pointer, menu, view)).toEqual(expected);
  });

  it('keeps 10 px from the bottom when opening down would overflow', () => {
    expect(placeMenu({ x: 100, y: 399 }, { width: 200, height: 450 }, view)).toEqual({ left: 100, top: 340 });
  });

  it('keeps a menu taller than the window 10 px from the top', () => {
    expect(placeMenu({ x: 100, y: 700 }, { width: 200, height: 900 }, view)).toEqual({ left: 100, top: 10 });
  });
});

describe('placeUnderAnchor', () => {
  it.each([
    ['under the group', { left: 100, top: 100, bottom: 130, width: 80 }, { left: 40, top: 136 }],
    ['above it near the bottom edge', { left: 100, top: 700, bottom: 730, width: 80 }, { left: 40, top: 494 }],
    ['inside the left edge', { left: 0, top: 100, bottom: 130, width: 40 }, { left: 8, top: 136 }],
    ['inside the right edge', { left: 980, top: 100, bottom: 130, width: 40 }, { left: 808, top: 136 }],
    ['inside the top edge when it fits nowhere', { left: 100, top: 50, bottom: 80, width: 80 }, { left: 40, top: 8 }],
  ])('places a menu under its control: %s', (_name, group, place) => {
    const menu = { width: 200, height: 200 };
    const view = { width: 1016, height: group.top === 50 ? 250 : 768 };
    expect(placeUnderAnchor(group, menu, view)).toEqual(place);
  });
});
