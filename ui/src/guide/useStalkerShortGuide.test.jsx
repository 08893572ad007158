import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { shortGuideBatches, takesShortGuide, useStalkerShortGuide } from './useStalkerShortGuide.js';

const portal = { id: 'st', type: 'stalker', mac: '00:1A:79:00:00:01' };
const second = { id: 'st2', type: 'stalker', mac: '00:1A:79:00:00:02' };
const sources = new Map([['st', portal], ['st2', second]]);
// Odd rows on one portal, even rows on an M3U source below 20 and on a second portal from 20.
const channels = Array.from({ length: 40 }, (_, i) => ({ stream_id: `c${i}`, source_id: i % 2 ? 'st' : (i < 20 ? 'm3u' : 'st2') }));
const ids = (list) => list.map((c) => c.stream_id);

describe('takesShortGuide', () => {
  it.each([
    [portal, true],
    [{ ...portal, mac: '  ' }, false],
    [{ ...portal, disable_short_epg: true }, false],
    [{ id: 'x', type: 'xtream', mac: portal.mac }, false],
  ])('%o: %s', (source, wanted) => expect(takesShortGuide(source)).toBe(wanted));
});

describe('shortGuideBatches', () => {
  it('takes the visible rows with five either side, grouped by short-guide source', () => {
    const batches = shortGuideBatches(channels, { startIndex: 20, endIndex: 24 }, sources);
    expect(batches.map(([source, list]) => [source.id, ids(list)])).toEqual([
      ['st', ['c15', 'c17', 'c19', 'c21', 'c23', 'c25', 'c27']],
      ['st2', ['c20', 'c22', 'c24', 'c26', 'c28']],
    ]);
  });
});

describe('useStalkerShortGuide', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function deferredSync() {
    const calls = [];
    const sync = vi.fn((source, list, categoryId, onProgress) => new Promise((resolve) => {
      calls.push({ source, list, categoryId, onProgress, resolve });
    }));
    return { sync, calls };
  }

  it('asks 300 ms after the range settles, shows the summed progress and clears it 1 s after the calls end', async () => {
    const { sync, calls } = deferredSync();
    const { result } = renderHook(() => useStalkerShortGuide({
      active: true, channels, range: { startIndex: 20, endIndex: 24 }, categoryId: 'cat', sources, sync,
    }));
    await act(async () => { await vi.advanceTimersByTimeAsync(299); });
    expect(sync).not.toHaveBeenCalled();
    await act(async () => { await vi.advanceTimersByTimeAsync(1); });
    expect(calls.map((c) => [c.source.id, c.categoryId])).toEqual([['st', 'cat'], ['st2', 'cat']]);

    act(() => {
      calls[0].onProgress(2, 7);
      calls[1].onProgress(1, 5);
    });
    expect(result.current).toEqual({ completed: 3, total: 12 });
    await act(async () => {
      calls[0].resolve(7);
      calls[1].resolve(5);
    });
    await act(async () => { await vi.advanceTimersByTimeAsync(999); });
    expect(result.current).not.toBeNull();
    await act(async () => { await vi.advanceTimersByTimeAsync(1); });
    expect(result.current).toBeNull();
  });

  it('drops a pending request and the older progress when the range moves on', async () => {
    const { sync, calls } = deferredSync();
    const { result, rerender } = renderHook((range) => useStalkerShortGuide({
      active: true, channels, range, categoryId: null, sources, sync,
    }), { initialProps: { startIndex: 0, endIndex: 4 } });
    await act(async () => { await vi.advanceTimersByTimeAsync(300); });
    act(() => calls[0].onProgress(0, 5));
    expect(result.current).toEqual({ completed: 0, total: 5 });

    rerender({ startIndex: 10, endIndex: 14 });
    expect(result.current).toBeNull();
    act(() => calls[0].onProgress(4, 5));
    expect(result.current).toBeNull();
    rerender({ startIndex: 30, endIndex: 34 });
    await act(async () => { await vi.advanceTimersByTimeAsync(300); });
    // The range 10-14 never settled; only the first and the last asked.
    expect(sync).toHaveBeenCalledTimes(1 + 2);
    expect(ids(calls.at(-1).list)).toContain('c30');
  });

  it('asks nothing while hidden or without short-guide channels in the list', async () => {
    const { sync } = deferredSync();
    const { rerender } = renderHook((props) => useStalkerShortGuide({
      range: { startIndex: 0, endIndex: 4 }, categoryId: null, sources, sync, ...props,
    }), { initialProps: { active: false, channels } });
    await act(async () => { await vi.advanceTimersByTimeAsync(1_000); });
    rerender({ active: true, channels: channels.filter((c) => c.source_id === 'm3u') });
    await act(async () => { await vi.advanceTimersByTimeAsync(1_000); });
    expect(sync).not.toHaveBeenCalled();
  });
});
