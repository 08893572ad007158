import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { dbEvents, withSyncGate } from './events.js';
import { clearLiveQueryCache, LIVE_QUERY_CACHE_LIMIT, useLiveQuery } from './useLiveQuery.js';

beforeEach(() => {
  vi.useFakeTimers();
  clearLiveQueryCache();
});
afterEach(() => vi.useRealTimers());

const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

/** A query that answers its own run count, so a test sees each run. */
function countingQuery() {
  const query = vi.fn(async () => query.mock.calls.length);
  return query;
}

describe('useLiveQuery', () => {
  it('answers the initial value, then the result; ten notices within 30 ms give one run 50 ms after the last', async () => {
    const query = countingQuery();
    const { result } = renderHook(() => useLiveQuery(query, [], 'none', 0, 'channels'));
    expect(result.current).toBe('none');
    await settle();
    expect(result.current).toBe(1);

    for (let i = 0; i < 10; i += 1) {
      dbEvents.notify('channels', 'add');
      await settle(3);
    }
    await settle(49 - 3);
    expect(query).toHaveBeenCalledTimes(1);
    await settle(1);
    expect(query).toHaveBeenCalledTimes(2);
    expect(result.current).toBe(2);
    await settle(500);
    expect(query).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['one watched table', 'programs', { programs: 1, channels: 0 }],
    ['a list of tables', ['programs', 'channels'], { programs: 1, channels: 1 }],
    ['no tables (every notice counts)', undefined, { programs: 1, channels: 1 }],
  ])('re-runs only for the tables it watches: %s', async (_name, tables, expected) => {
    const query = countingQuery();
    renderHook(() => useLiveQuery(query, [], null, 0, tables));
    await settle();
    for (const table of ['channels', 'programs']) {
      query.mockClear();
      dbEvents.notify(table, 'update');
      await settle(60);
      expect(query, table).toHaveBeenCalledTimes(expected[table]);
    }
  });

  it('a sync gate turns many writes into one re-run after the sync', async () => {
    const query = countingQuery();
    renderHook(() => useLiveQuery(query, [], null, 0, 'channels'));
    await settle();
    await act(() =>
      withSyncGate(async () => {
        for (let i = 0; i < 5; i += 1) dbEvents.notify('channels', 'add');
        await vi.advanceTimersByTimeAsync(200);
      }),
    );
    expect(query).toHaveBeenCalledTimes(1);
    await settle(50);
    expect(query).toHaveBeenCalledTimes(2);
  });

  it('keeps the value when the query fails and stops after unmount', async () => {
    let fail = false;
    const query = vi.fn(async () => {
      if (fail) throw new Error('locked');
      return 'rows';
    });
    const { result, unmount } = renderHook(() => useLiveQuery(query, [], [], 0, 'channels'));
    await settle();
    fail = true;
    dbEvents.notify('channels', 'update');
    await settle(50);
    expect(query).toHaveBeenCalledTimes(2);
    expect(result.current).toBe('rows');

    dbEvents.notify('channels', 'update');
    unmount();
    await settle(100);
    expect(query).toHaveBeenCalledTimes(2);
    expect(dbEvents.listeners).toHaveLength(0);
  });

  it('a deps change queries again and an older, slower answer never overwrites a newer one', async () => {
    const answers = [];
    const query = vi.fn(
      (id) =>
        new Promise((resolve) => {
          answers.push(() => resolve(`source ${id}`));
        }),
    );
    const { result, rerender } = renderHook(({ id }) => useLiveQuery(() => query(id), [id], null), {
      initialProps: { id: 1 },
    });
    rerender({ id: 2 });
    await settle();
    expect(query.mock.calls).toEqual([[1], [2]]);
    await act(async () => answers[1]());
    await act(async () => answers[0]());
    expect(result.current).toBe('source 2');
  });

  it('serves a fresh cached result to a new mount without querying, and that mount still watches', async () => {
    const query = countingQuery();
    const mount = () => renderHook(() => useLiveQuery(query, ['a'], null, 1000, 'channels'));
    const first = mount();
    await settle();
    first.unmount();

    const second = mount();
    expect(second.result.current).toBe(1);
    await settle();
    expect(query).toHaveBeenCalledTimes(1);
    dbEvents.notify('channels', 'add');
    await settle(50);
    expect(second.result.current).toBe(2);
    second.unmount();

    await settle(1000);
    const stale = mount();
    await settle();
    expect(query).toHaveBeenCalledTimes(3);
    expect(stale.result.current).toBe(3);
    stale.unmount();

    clearLiveQueryCache();
    mount();
    await settle();
    expect(query).toHaveBeenCalledTimes(4);
  });

  it(`keeps the ${LIVE_QUERY_CACHE_LIMIT} most recently used keys`, async () => {
    const query = vi.fn(async () => 'rows');
    const mountKey = async (key) => {
      const hook = renderHook(() => useLiveQuery(query, [key], null, 60_000));
      await settle();
      hook.unmount();
    };
    for (let key = 0; key < LIVE_QUERY_CACHE_LIMIT; key += 1) await mountKey(key);
    await mountKey(0); // served from the cache, and now the most recent
    expect(query).toHaveBeenCalledTimes(LIVE_QUERY_CACHE_LIMIT);
    await mountKey('new'); // pushes out key 1, the least recently used
    await mountKey(0);
    expect(query).toHaveBeenCalledTimes(LIVE_QUERY_CACHE_LIMIT + 1);
    await mountKey(1);
    expect(query).toHaveBeenCalledTimes(LIVE_QUERY_CACHE_LIMIT + 2);
  });
});
