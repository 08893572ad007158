// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  backgroundMode, isOnLight, isPadded, normalizeLogoPadding, tileClasses, trimLayout, trimStyle,
} from './logoTile.js';

describe('the logo tile rules', () => {
  it('normalises stored padding', () => {
    const cases = [[' NONE ', 'none'], ['Default', 'default'], ['padded', 'default'], ['auto', undefined], [null, undefined]];
    for (const [value, expected] of cases) expect(normalizeLogoPadding(value)).toBe(expected);
  });

  it('derives the background, padding and light tile', () => {
    expect(backgroundMode({ background: 'light', defaultBackground: 'dark', logoDefaultBackground: 'dark' })).toBe('light');
    expect(backgroundMode({ background: 'auto', defaultBackground: 'dark', logoDefaultBackground: 'light' })).toBe('dark');
    expect(backgroundMode({ background: undefined, logoDefaultBackground: 'light' })).toBe('light');
    expect(backgroundMode({})).toBe('auto');
    expect(isPadded('default', 'none')).toBe(true);
    expect(isPadded('none', 'padded')).toBe(false);
    expect(isPadded(undefined, 'padded')).toBe(true);
    expect(isPadded(undefined, undefined)).toBe(false);
    expect([isOnLight('light', false, false), isOnLight('dark', true, true), isOnLight('auto', true, true), isOnLight('auto', false, true)])
      .toEqual([true, false, true, false]);
  });

  it('joins the classes in their order', () => {
    const cases = [
      [{ className: 'guide-channel-logo', onLight: true, padded: true, shape: 'rectangle', trimmed: true },
        'guide-channel-logo logo-on-light logo-padded logo-shape-rectangle logo-smart-trim'],
      [{ className: 'guide-channel-logo', onLight: false, padded: false, shape: 'square' }, 'guide-channel-logo no-padding logo-shape-square'],
      [{ className: 'x', padded: true, shape: 'oval' }, 'x logo-padded'],
    ];
    for (const [input, expected] of cases) expect(tileClasses(input)).toBe(expected);
  });

  it('scales the visible content to the inner tile and centres it', () => {
    const tile = { clientWidth: 40, clientHeight: 40, paddingLeft: 0, paddingRight: 0, paddingTop: 0, paddingBottom: 0 };
    const box = { l: 0.25, t: 0.25, r: 0.75, b: 0.75 };
    expect(trimLayout({ box, width: 40, height: 40, tile })).toEqual({ x: -20, y: -20, w: 80, h: 80 });
    // A wide content box in a padded tile fits the width and centres vertically.
    const padded = { ...tile, clientWidth: 46, clientHeight: 46, paddingLeft: 3, paddingRight: 3, paddingTop: 3, paddingBottom: 3 };
    expect(trimLayout({ box: { l: 0, t: 0.25, r: 1, b: 0.5 }, width: 100, height: 100, tile: padded }))
      .toEqual({ x: 3, y: 3 + 15 - 10, w: 40, h: 40 });
    expect(trimLayout({ box: { l: 0.5, t: 0, r: 0.5, b: 1 }, width: 40, height: 40, tile })).toBeNull();
    expect(trimLayout({ box, width: 0, height: 40, tile })).toBeNull();
    expect(trimStyle({ x: -20, y: 1 / 3, w: 80, h: 80 })).toEqual({
      '--smart-trim-x': '-20px', '--smart-trim-y': '0.33px', '--smart-trim-w': '80px', '--smart-trim-h': '80px',
    });
  });
});
