// The live fetch over the sports fake, through the real client and records.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installSportsFake } from '../client/testing.js';
import { fetchLeaguesInBatches } from './scoreboards.js';

const NOW = new Date('2026-01-10T20:00:00Z');
let sports;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  sports = installSportsFake();
});
afterEach(() => {
  sports.restore();
  vi.useRealTimers();
});

it('shows every league that answers and none of a league whose answer fails or is not JSON', async () => {
  sports.fake.status.nhl = 500;
  sports.fake.invalidJson.add('mlb');
  const previous = [{ id: 'old', league: { id: 'nhl' }, status: 'live', startTime: NOW }];
  const steps = [];
  const done = fetchLeaguesInBatches(['nba', 'nhl', 'mlb'], (events, _b, _n, completed) => steps.push(completed), previous);
  await vi.runAllTimersAsync();
  const events = await done;

  expect(new Set(events.map((event) => event.league.id))).toEqual(new Set(['nba']));
  // The game under way stays; the one finished a day before is out of the window.
  expect(events.map((event) => event.id)).toContain('401001');
  expect(events.map((event) => event.id)).not.toContain('401003');
  expect(steps).toEqual([1, 2, 3]);
});
