// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { DAY_SECONDS, describeRecurrence, nextRuns, recurrenceChoice, recurrenceText } from './recurrence.js';

const START = 1_700_000_000;

describe('recurrence', () => {
  it.each([
    [undefined, { kind: 'once' }],
    ['once', { kind: 'once' }],
    ['daily', { kind: 'daily' }],
    ['weekly', { kind: 'weekly' }],
    ['every:3', { kind: 'every', days: '3' }],
    ['every:0', { kind: 'every', days: '0' }],
    ['monthly', { kind: 'other', text: 'monthly' }],
  ])('%s is labelled as %j', (recurrence, label) => expect(describeRecurrence(recurrence)).toEqual(label));

  it.each([
    ['daily', [0, 1, 2]],
    ['weekly', [0, 7, 14]],
    ['every:3', [0, 3, 6]],
    ['every:2x', [0, 2, 4]],
    ['every:0', []],
    ['every:-2', []],
    ['every:x', []],
    ['every:', []],
    ['once', []],
    [null, []],
    ['monthly', []],
  ])('%s runs on days %j from the start', (recurrence, days) => {
    expect(nextRuns(recurrence, START)).toEqual(days.map((day) => START + day * DAY_SECONDS));
  });

  it.each([
    ['every:5', { kind: 'every', days: 5 }, 'every:5'],
    ['every:soon', { kind: 'every', days: 3 }, 'every:3'],
    ['weekly', { kind: 'weekly', days: 3 }, 'weekly'],
    [null, { kind: 'once', days: 3 }, 'once'],
  ])('the edit dialog opens %s as %j and saves it back as %s', (recurrence, choice, text) => {
    expect(recurrenceChoice(recurrence)).toEqual(choice);
    expect(recurrenceText(choice.kind, choice.days)).toBe(text);
  });
});
