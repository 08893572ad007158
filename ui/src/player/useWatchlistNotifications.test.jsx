import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { dueWatchlistEvents, useWatchlistNotifications } from './useWatchlistNotifications.js';

const START = 1_000_000_000;
const entry = (id, extra) => ({
  id, program_title: `P${id}`, channel_id: `c${id}`, source_id: 's1', start_time: START, reminder_enabled: 0,
  reminder_minutes: 0, reminder_shown: 0, autoswitch_enabled: 0, autoswitch_seconds_before: 0, autoswitch_triggered: 0, ...extra,
});

describe('watchlist reminders and switches', () => {
  it.each([
    ['a reminder five minutes ahead', { reminder_enabled: 1, reminder_minutes: 5 }, START - 5 * 60_000, ['reminder']],
    ['no reminder before it is due', { reminder_enabled: 1, reminder_minutes: 5 }, START - 6 * 60_000, []],
    ['no reminder 40 s after the start', { reminder_enabled: 1 }, START + 40_000, []],
    ['a reminder shown once only', { reminder_enabled: 1, reminder_shown: 1 }, START, []],
    ['a switch still 40 s after the start', { autoswitch_enabled: 1 }, START + 40_000, ['autoswitch']],
    ['no switch after a minute', { autoswitch_enabled: 1 }, START + 60_000, []],
    ['a switch 30 s ahead', { autoswitch_enabled: 1, autoswitch_seconds_before: 30 }, START - 30_000, ['autoswitch']],
  ])('%s', (_, extra, now, types) => {
    expect(dueWatchlistEvents([entry(7, extra)], now).map((event) => event.type)).toEqual(types);
  });

  describe('the hook', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    it('switches, marks and notifies every 10 s, and re-reads on "watchlist-updated"', async () => {
      let rows = [entry(1, { autoswitch_enabled: 1 }), entry(2, { reminder_enabled: 1, source_id: 'off' })];
      const access = {
        getWatchlist: vi.fn(async () => rows),
        clearExpiredWatchlist: vi.fn(async () => {}),
        markReminderShown: vi.fn(async () => {}),
        markAutoswitchTriggered: vi.fn(async (id) => {
          rows = rows.map((row) => (row.id === id ? { ...row, autoswitch_triggered: 1 } : row));
        }),
      };
      const onAutoswitch = vi.fn();
      let now = START - 20_000;
      const { result } = renderHook(() => useWatchlistNotifications({
        onAutoswitch, access, enabledSourceIds: ['s1'], lookupChannel: async (id) => ({ stream_id: id }), now: () => now,
      }));
      await act(async () => { await vi.advanceTimersByTimeAsync(0); });
      expect(onAutoswitch).not.toHaveBeenCalled();
      now = START;
      await act(async () => { await vi.advanceTimersByTimeAsync(10_000); });
      expect(onAutoswitch).toHaveBeenCalledWith({ stream_id: 'c1' }, expect.objectContaining({ id: 1 }));
      expect(result.current.watchlistNotifications.map((shown) => shown.type)).toEqual(['autoswitch']);
      expect(access.markReminderShown).not.toHaveBeenCalled();
      await act(async () => { await vi.advanceTimersByTimeAsync(10_000); });
      expect(onAutoswitch).toHaveBeenCalledTimes(1);

      const reads = access.getWatchlist.mock.calls.length;
      await act(async () => {
        window.dispatchEvent(new CustomEvent('watchlist-updated'));
        await vi.advanceTimersByTimeAsync(0);
      });
      expect(access.getWatchlist.mock.calls.length).toBe(reads + 1);
      act(() => result.current.handleWatchlistDismiss(result.current.watchlistNotifications[0].id));
      expect(result.current.watchlistNotifications).toEqual([]);
    });
  });
});
