import { describe, expect, it } from 'vitest';
import { isNearEnd, isUserScroll, keepVisibleStep, runsOnContentChange } from './keepVisible.js';

// A list 200 px high over 1000 px of rows 40 px high: the largest offset is 800.
const base = { maxOffset: 800, listHeight: 200, scrollTop: 0, remembered: null, userScrolled: false, nearEnd: false };
const row = (top) => ({ top, height: 40 });

describe('keeping the playing channel in view', () => {
  it.each([
    ['a change centres the row', { changed: true, row: row(400) }, 320, false],
    ['a change near the top centres at 0 at least', { changed: true, row: row(40) }, 0, false],
    ['a change among the last three scrolls to the end', { changed: true, row: row(920), nearEnd: true }, 800, false],
    ['a change forgets the user scroll', { changed: true, row: row(400), userScrolled: true, remembered: 100 }, 320, false],
    ['a content change near the end scrolls to the end', { changed: false, row: row(880), nearEnd: true, userScrolled: true, remembered: 50 }, 800, true],
    ['after a user scroll it returns there', { changed: false, row: row(400), userScrolled: true, remembered: 120 }, 120, true],
    ['a row out of view is centred', { changed: false, row: row(400), scrollTop: 0 }, 320, false],
    ['a row in view is left alone', { changed: false, row: row(80), scrollTop: 0 }, null, false],
    ['a row cut at the bottom is centred', { changed: false, row: row(180), scrollTop: 0 }, 100, false],
    ['no row and a user scroll restores it', { changed: false, row: null, userScrolled: true, remembered: 900 }, 800, true],
    ['no row and no user scroll does nothing', { changed: false, row: null }, null, false],
  ])('%s', (_case, input, target, keptUserScroll) => {
    const result = keepVisibleStep({ ...base, ...input });
    expect(result.target).toBe(target);
    expect(result.userScrolled).toBe(keptUserScroll);
  });

  it.each([
    [{ userScrolled: false, nearEnd: false }, true],
    [{ userScrolled: true, nearEnd: false }, false],
    [{ userScrolled: true, nearEnd: true }, true],
  ])('a content change with %j runs the rule: %s', (state, runs) => {
    expect(runsOnContentChange(state)).toBe(runs);
  });

  it('counts a scroll as the user\'s only beyond 1 px of the rule\'s own, and knows the last three rows', () => {
    expect([isUserScroll(320.5, 320), isUserScroll(322, 320), isUserScroll(10, null)]).toEqual([false, true, true]);
    expect([isNearEnd(7, 10), isNearEnd(6, 10), isNearEnd(2, 3)]).toEqual([true, false, false]);
  });
});
