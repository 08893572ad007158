import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import '../../i18n/index.js';
import { clearSportsCaches, clientWith, fakeScoreboards, game } from './testing.js';
import { getCachedLiveEvents, isLiveCacheFresh, subscribeLiveEvents, writeLiveCache } from './caches.js';
import { useLiveScores } from './useLiveScores.js';

const service = vi.hoisted(() => ({ current: null }));
vi.mock('../client/index.js', (importOriginal) => clientWith(importOriginal, () => service.current));
vi.mock('../records/index.js', async (importOriginal) => ({ ...await importOriginal(), normalizeSportsEvent: (raw) => raw }));

const NOW = new Date(2026, 2, 10, 15, 0);
const minutes = (n) => n * 60_000;
const at = (hours) => new Date(NOW.getTime() + hours * 3_600_000);
const ids = (events) => events.map((event) => event.id).sort();
const advance = (ms) => act(() => vi.advanceTimersByTimeAsync(ms));
const requests = () => service.current.log.length;

function setHidden(hidden, { tell = true } = {}) {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  if (tell) document.dispatchEvent(new Event('visibilitychange'));
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  clearSportsCaches();
  service.current = fakeScoreboards();
});
afterEach(() => {
  setHidden(false, { tell: false });
  vi.useRealTimers();
});

describe('useLiveScores', () => {
  it('fills the list league by league and shares it through the cache', async () => {
    service.current = fakeScoreboards({ nba: [game('n1', 'nba', at(-1), 'live')], nhl: [game('h1', 'nhl', at(2))] });
    const heard = [];
    subscribeLiveEvents((events) => heard.push(ids(events)));
    const { result } = renderHook(() => useLiveScores({ leagues: ['nba', 'nhl'] }));
    expect(result.current.loading).toBe(true);
    await advance(100);
    expect(ids(result.current.events)).toEqual(['h1', 'n1']);
    expect(result.current).toMatchObject({ loading: false, error: null, progress: null, isPolling: true });
    expect(heard.at(-1)).toEqual(['h1', 'n1']);
    expect(heard.length).toBeGreaterThanOrEqual(2);
    expect(isLiveCacheFresh()).toBe(true);
  });

  it('does not fetch when the cache is fresh for the same leagues in any order', async () => {
    writeLiveCache([game('h1', 'nhl', at(2))], new Date(), ['nhl', 'nba']);
    const { result } = renderHook(() => useLiveScores({ leagues: ['nba', 'nhl'] }));
    expect(result.current.loading).toBe(false);
    await advance(minutes(1));
    expect(requests()).toBe(0);
    expect(ids(result.current.events)).toEqual(['h1']);
  });

  it('polls while nothing is known, asking a quiet league again after 5 minutes, and stops once games are known and none is under way', async () => {
    let games = [];
    service.current = fakeScoreboards({ nba: () => games });
    const { result } = renderHook(() => useLiveScores({ leagues: ['nba'] }));
    await advance(100);
    expect(requests()).toBe(1);
    await advance(30_000 * 9);
    expect(result.current.isPolling).toBe(true);
    expect(requests()).toBe(1);

    games = [game('later', 'nba', at(4))];
    await advance(30_000 * 2);
    expect(requests()).toBe(2);
    expect(ids(result.current.events)).toEqual(['later']);
    expect(result.current.isPolling).toBe(false);
    await advance(minutes(20));
    expect(requests()).toBe(2);
  });

  it('polls again only the leagues that are due: under way, or fetched over 5 minutes ago', async () => {
    service.current = fakeScoreboards({ nba: [game('n1', 'nba', at(-1), 'live')], nhl: [game('h1', 'nhl', at(3))] });
    renderHook(() => useLiveScores({ leagues: ['nba', 'nhl'] }));
    await advance(100);
    await advance(30_000 * 4);
    expect(service.current.log.slice(2).map((entry) => entry.league)).toEqual(['nba', 'nba', 'nba', 'nba']);
    // The quiet league is asked again at the first poll more than 5 minutes after its answer.
    await advance(30_000 * 7);
    const quiet = service.current.log.filter((entry) => entry.league === 'nhl').map((entry) => entry.at - NOW.getTime());
    expect(quiet).toEqual([100, 30_000 * 11]);
  });

  it('asks nothing from the timer while the page is hidden, and fetches at once when it shows with an old cache', async () => {
    service.current = fakeScoreboards({ nba: [] });
    renderHook(() => useLiveScores({ leagues: ['nba'] }));
    await advance(100);
    expect(requests()).toBe(1);
    act(() => setHidden(true));
    await advance(minutes(6));
    expect(requests()).toBe(1);
    act(() => setHidden(false));
    await advance(0);
    expect(requests()).toBe(2);
  });

  it('shows a failing league without games and no error', async () => {
    let failing = false;
    service.current = fakeScoreboards({
      nba: () => (failing ? 'fail' : [game('n1', 'nba', at(-1), 'live')]),
      nhl: [game('h1', 'nhl', at(-1), 'live')],
    });
    const { result } = renderHook(() => useLiveScores({ leagues: ['nba', 'nhl'] }));
    await advance(100);
    expect(ids(result.current.events)).toEqual(['h1', 'n1']);
    failing = true;
    await advance(30_000);
    expect(ids(result.current.events)).toEqual(['h1']);
    expect(result.current.error).toBeNull();
  });

  it('keeps the cached games when a poll finds none, and replaces them when the user refreshes', async () => {
    let games = [game('n1', 'nba', at(-1), 'live')];
    service.current = fakeScoreboards({ nba: () => games });
    const { result } = renderHook(() => useLiveScores({ leagues: ['nba'] }));
    await advance(100);
    games = null;
    await advance(30_000);
    expect(ids(getCachedLiveEvents())).toEqual(['n1']);
    expect(ids(result.current.events)).toEqual(['n1']);
    await act(() => result.current.refresh());
    expect(result.current.events).toEqual([]);
    expect(getCachedLiveEvents()).toEqual([]);
  });

  it('starts nothing while disabled, and one fetch for two hooks over the same leagues', async () => {
    service.current = fakeScoreboards({ nba: [game('n1', 'nba', at(-1), 'live')] });
    const { rerender } = renderHook(({ enabled }) => useLiveScores({ leagues: ['nba'], enabled }), { initialProps: { enabled: false } });
    await advance(minutes(2));
    expect(requests()).toBe(0);
    const other = renderHook(() => useLiveScores({ leagues: ['nba'] }));
    rerender({ enabled: true });
    await advance(100);
    expect(requests()).toBe(1);
    expect(ids(other.result.current.events)).toEqual(['n1']);
  });
});
