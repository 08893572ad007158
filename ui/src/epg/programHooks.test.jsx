import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { db, dbEvents } from '../library/index.js';
import { useProgramsInWindow } from './programHooks.js';

const H = 3_600_000;
const NOW = Date.parse('2026-03-01T12:00:00.000Z');
const FROM = new Date(NOW - 2 * H);
const TO = new Date(NOW + 9 * H);

const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

describe('useProgramsInWindow', () => {
  let reads;
  let version;
  beforeEach(() => {
    vi.useFakeTimers();
    reads = [];
    version = 1;
    // One programme per stream, its title naming the library's version.
    vi.spyOn(db, 'query').mockImplementation(async (_sql, params) => {
      const ids = params.slice(0, -2);
      reads.push(ids);
      return ids.map((id) => ({
        id: `${id}-${version}`, stream_id: id, title: `v${version}`, start: new Date(NOW).toISOString(), end: new Date(NOW + H).toISOString(),
      }));
    });
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  it('reads only the streams a scroll brings in, and every stream again after a programme change', async () => {
    const { result, rerender } = renderHook(({ ids }) => useProgramsInWindow(ids, FROM, TO), { initialProps: { ids: ['a', 'b'] } });
    await settle();
    expect(reads).toEqual([['a', 'b']]);
    const b = result.current.get('b');

    rerender({ ids: ['b', 'c'] });
    await settle();
    expect(reads.at(-1)).toEqual(['c']);
    expect(result.current.get('b')).toBe(b);
    expect(result.current.get('c')[0].title).toBe('v1');

    version = 2;
    dbEvents.notify('programs', 'update');
    await settle(50);
    expect(reads.at(-1)).toEqual(['b', 'c']);
    expect(result.current.get('b')[0].title).toBe('v2');

    // Streams kept from before the change are read again too when they come back.
    rerender({ ids: ['a'] });
    await settle();
    expect(reads.at(-1)).toEqual(['a']);
    expect(result.current.get('a')[0].title).toBe('v2');
  });
});
