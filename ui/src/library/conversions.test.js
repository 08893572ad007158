// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { normalizeRow, toStoreRow } from './conversions.js';

describe('normalizeRow', () => {
  it.each([
    ['"true"', 'true', true],
    ['"1"', '1', true],
    ['"yes"', 'yes', false],
    ['1', 1, true],
    ['2', 2, false],
    ['0', 0, false],
    ['null', null, null],
    ['true', true, true],
  ])('reads channels.enabled %s as %s', (_, stored, expected) => {
    expect(normalizeRow({ enabled: stored }, 'channels').enabled).toBe(expected);
  });

  it('parses JSON columns, keeping text that is not JSON', () => {
    expect(normalizeRow({ category_ids: '["a","b"]' }, 'channels').category_ids).toEqual(['a', 'b']);
    expect(normalizeRow({ category_ids: 'a,b' }, 'channels').category_ids).toBe('a,b');
    expect(normalizeRow({ info: '{"plot":"x"}' }, 'vodEpisodes').info).toEqual({ plot: 'x' });
  });

  it('turns date columns into dates only when they read as dates', () => {
    const row = normalizeRow({ start: '2024-05-01T18:00:00Z', end: 'soon' }, 'programs');
    expect(row.start).toBeInstanceOf(Date);
    expect(row.start.toISOString()).toBe('2024-05-01T18:00:00.000Z');
    expect(row.end).toBe('soon');
  });

  it('leaves other tables, other columns and non-objects alone, without touching the input', () => {
    const stored = { enabled: '1', category_ids: '[1]' };
    expect(normalizeRow(stored, 'prefs')).toEqual(stored);
    expect(normalizeRow(null, 'channels')).toBeNull();
    normalizeRow(stored, 'channels');
    expect(stored.enabled).toBe('1');
  });
});

describe('toStoreRow', () => {
  it('writes JSON columns as text and booleans as 1 and 0, and nothing else', () => {
    const start = new Date('2024-05-01T18:00:00Z');
    expect(
      toStoreRow({ category_ids: ['a'], is_favorite: true, enabled: false, name: 'x', live: true }, 'channels'),
    ).toEqual({ category_ids: '["a"]', is_favorite: 1, enabled: 0, name: 'x', live: true });
    expect(toStoreRow({ start }, 'programs').start).toBe(start);
  });
});
