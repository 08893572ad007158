import { describe, expect, it } from 'vitest';
import { relativeDay, scheduleEntries } from './schedule.js';

const M = 60_000;
const H = 60 * M;
// Local noon, so that a few hours either way stay on the same day.
const NOON = new Date(2026, 2, 10, 12, 0, 0).getTime();
const at = (ms) => new Date(ms).toISOString();
const programme = (id, from, to) => ({ id, title: id, start: at(NOON + from), end: at(NOON + to) });

const shape = (entries) => entries.map((e) => (e.kind === 'day' ? 'day' : `${e.program.id}${e.running ? '*' : ''}`));

describe('scheduleEntries', () => {
  it('starts with the running programme, then the later ones by start, each day opened by a header', () => {
    const list = [
      programme('tomorrow', 14 * H, 15 * H),
      programme('later', 2 * H, 3 * H),
      programme('earlier', -3 * H, -1 * H),
      programme('now', -30 * M, 30 * M),
      programme('next', 30 * M, 2 * H),
    ];
    expect(shape(scheduleEntries(list, NOON))).toEqual(['day', 'now*', 'next', 'later', 'day', 'tomorrow']);
  });

  it('takes the running programme from the library when none of the loaded ones runs', () => {
    const fallback = programme('long film', -5 * H, 1 * H);
    const entries = scheduleEntries([programme('next', 2 * H, 3 * H)], NOON, fallback);
    expect(shape(entries)).toEqual(['day', 'long film*', 'next']);
    expect(shape(scheduleEntries([programme('next', 2 * H, 3 * H)], NOON))).toEqual(['day', 'next']);
  });

  it('keeps at most 1,000 programmes and skips ones without valid times', () => {
    const many = Array.from({ length: 1_200 }, (_, i) => programme(`p${i}`, i * M, (i + 1) * M));
    many.push({ id: 'broken', start: 'soon', end: 'later' });
    const programs = scheduleEntries(many, NOON).filter((e) => e.kind === 'program');
    expect(programs).toHaveLength(1_000);
    expect(programs.some((e) => e.program.id === 'broken')).toBe(false);
  });

  it('names today and yesterday, and leaves other days to the date', () => {
    expect(relativeDay(NOON - 11 * H, NOON)).toBe('today');
    expect(relativeDay(NOON - 13 * H, NOON)).toBe('yesterday');
    expect(relativeDay(NOON + 13 * H, NOON)).toBeNull();
    expect(relativeDay(NOON - 37 * H, NOON)).toBeNull();
  });
});
