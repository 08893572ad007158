import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import '../../i18n/index.js';
import { clearSportsCaches, clientWith, fakeScoreboards, game } from './testing.js';
import { useSportsSettingsStore } from '../settings/store.js';
import { useLiveSports } from './useLiveSports.js';

const service = vi.hoisted(() => ({ current: null }));
vi.mock('../client/index.js', (importOriginal) => clientWith(importOriginal, () => service.current));
vi.mock('../records/index.js', async (importOriginal) => ({ ...await importOriginal(), normalizeSportsEvent: (raw) => raw }));

const NOW = new Date(2026, 2, 10, 15, 0);
const advance = (ms) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  clearSportsCaches();
  service.current = fakeScoreboards({ afl: [game('a1', 'afl', new Date(NOW.getTime() - 600_000), 'live')] });
});
afterEach(() => vi.useRealTimers());

describe('useLiveSports', () => {
  it('waits for the preferences, then follows their live leagues', async () => {
    useSportsSettingsStore.setState({ loaded: false });
    const { result } = renderHook(() => useLiveSports());
    await advance(1_000);
    expect(service.current.log).toEqual([]);
    act(() => useSportsSettingsStore.setState({ loaded: true, liveLeagues: ['afl'] }));
    await advance(100);
    expect(service.current.log.map((entry) => entry.league)).toEqual(['afl']);
    expect(result.current.events.map((event) => event.id)).toEqual(['a1']);
  });

  it('stays quiet while its caller disables it', async () => {
    useSportsSettingsStore.setState({ loaded: true, liveLeagues: ['afl'] });
    renderHook(() => useLiveSports({ enabled: false }));
    await advance(60_000);
    expect(service.current.log).toEqual([]);
  });
});
