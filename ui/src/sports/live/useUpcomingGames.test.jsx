import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import '../../i18n/index.js';
import { clearSportsCaches, clientWith, fakeScoreboards, game } from './testing.js';
import { upcomingCache } from './caches.js';
import { useUpcomingGames } from './useUpcomingGames.js';

const service = vi.hoisted(() => ({ current: null }));
vi.mock('../client/index.js', (importOriginal) => clientWith(importOriginal, () => service.current));
vi.mock('../records/index.js', async (importOriginal) => ({ ...await importOriginal(), normalizeSportsEvent: (raw) => raw }));

const EVENING = new Date(2026, 2, 10, 23, 0);
const advance = (ms) => act(() => vi.advanceTimersByTimeAsync(ms));
const hours = (n) => n * 3_600_000;

beforeEach(() => {
  vi.useFakeTimers({ now: EVENING });
  clearSportsCaches();
  service.current = fakeScoreboards({ nba: () => [game(`g${Date.now()}`, 'nba', new Date(Date.now() + hours(5)))] });
});
afterEach(() => vi.useRealTimers());

describe('useUpcomingGames', () => {
  it('reuses the cache for the same leagues and days, and fetches again for other days', async () => {
    const first = renderHook(() => useUpcomingGames({ leagues: ['nba'] }));
    await advance(100);
    expect(first.result.current.events).toHaveLength(1);
    expect(upcomingCache()).toMatchObject({ leagues: ['nba'], daysAhead: 3, cachedDate: '2026-2-10' });
    first.unmount();

    const again = renderHook(({ daysAhead }) => useUpcomingGames({ leagues: ['nba'], daysAhead }), { initialProps: { daysAhead: 3 } });
    await advance(hours(1));
    expect(service.current.log).toHaveLength(1);
    again.rerender({ daysAhead: 7 });
    await advance(100);
    expect(service.current.log).toHaveLength(2);
  });

  it('fetches again on a new calendar day although the cache is under 2 hours old', async () => {
    const first = renderHook(() => useUpcomingGames({ leagues: ['nba'] }));
    await advance(100);
    first.unmount();
    await advance(hours(1.5));
    renderHook(() => useUpcomingGames({ leagues: ['nba'] }));
    await advance(100);
    expect(service.current.log).toHaveLength(2);
  });

  it('keeps the cached games when a fetch finds none', async () => {
    let games = [game('g', 'nba', new Date(EVENING.getTime() + hours(5)))];
    service.current = fakeScoreboards({ nba: () => games });
    const { result } = renderHook(() => useUpcomingGames({ leagues: ['nba'], daysAhead: 1 }));
    await advance(100);
    games = [];
    await advance(hours(2));
    document.dispatchEvent(new Event('visibilitychange'));
    await advance(0);
    expect(service.current.log).toHaveLength(2);
    expect(result.current.events).toHaveLength(1);
    expect(upcomingCache().events).toHaveLength(1);
  });
});
