import { describe, expect, it } from 'vitest';
import { fitStartupWindowSize } from './windowSize.js';

describe('the start size of the window', () => {
  it.each([
    [{}, { width: 1366, height: 768 }, { width: 1365, height: 768 }],
    [{ width: 0, height: 0 }, { width: 2560, height: 1440 }, { width: 1920, height: 1080 }],
    [{ width: 1280, height: 720 }, null, { width: 1280, height: 720 }],
    [{ width: 3000, height: 200 }, { width: 1500, height: 900 }, { width: 1500, height: 300 }],
    [{ width: 200, height: 100 }, { width: 1920, height: 1080 }, { width: 400, height: 300 }],
  ])('wanted %j on monitor %j is %j', (wanted, monitor, expected) => {
    expect(fitStartupWindowSize(wanted, monitor)).toEqual(expected);
  });
});
