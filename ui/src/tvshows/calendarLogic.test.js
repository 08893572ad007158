// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { scheduleOf } from '../../../tests/fakes/tvmaze_server.mjs';
import { episodesByDay, monthCells, stepMonth } from './calendarGrid.js';
import { EPISODE_CACHE_KEY, createEpisodeCache, isEpisodeCacheStale } from './episodeCache.js';
import { createRequestQueue } from './requestQueue.js';
import { filterSchedule, scheduleShow } from './schedule.js';

const HOUR = 3_600_000;
const zone = process.env.TZ;
afterEach(() => { process.env.TZ = zone; });

describe('month grid', () => {
  it.each(['Pacific/Honolulu', 'Pacific/Kiritimati'])('in %s starts weeks on Sunday and ends on the last day', (tz) => {
    process.env.TZ = tz;
    // February 2026 starts on a Sunday and has 28 days: four full rows, nothing before or after.
    const february = monthCells({ year: 2026, month: 1 });
    expect([february.length, february.filter((cell) => cell.otherMonth).length, february.at(-1).key]).toEqual([28, 0, '2026-02-28']);
    // January 2026 starts on a Thursday: Sunday Dec 28 to Wednesday Dec 31 lead.
    const january = monthCells({ year: 2026, month: 0 });
    expect(january.filter((cell) => cell.otherMonth).map((cell) => cell.key)).toEqual(['2025-12-28', '2025-12-29', '2025-12-30', '2025-12-31']);
    expect(january.find((cell) => cell.key === '2026-01-15').day).toBe(15);
  });

  it('steps months by the calendar, whatever the day', () => {
    expect([stepMonth({ year: 2026, month: 0 }, 1), stepMonth({ year: 2026, month: 11 }, 1), stepMonth({ year: 2026, month: 0 }, -1)])
      .toEqual([{ year: 2026, month: 1 }, { year: 2027, month: 0 }, { year: 2025, month: 11 }]);
  });

  it('groups episodes by the date text and sorts a day by air time, missing first', () => {
    const days = episodesByDay([
      { airdate: '2026-01-15', airtime: '21:00', show_name: 'C' },
      { airdate: '2026-01-15T00:00', airtime: null, show_name: 'A' },
      { airdate: '2026-01-15', airtime: '08:00', show_name: 'B' },
      { airdate: null, show_name: 'undated' },
    ]);
    expect([...days.keys()]).toEqual(['2026-01-15']);
    expect(days.get('2026-01-15').map((episode) => episode.show_name)).toEqual(['A', 'B', 'C']);
  });
});

describe('episode cache', () => {
  const fetched = Date.UTC(2026, 0, 10, 12);
  it.each([
    ['fresh, next episode ahead', { lastFetched: fetched, nextAirDate: '2026-01-12' }, fetched + HOUR, false],
    ['one day old', { lastFetched: fetched, nextAirDate: '2026-01-20' }, fetched + 24 * HOUR, true],
    ['just under a day old', { lastFetched: fetched, nextAirDate: null }, fetched + 24 * HOUR - 1, false],
    ['next air date a full day behind', { lastFetched: fetched, nextAirDate: '2026-01-09' }, fetched + HOUR, true],
    ['next air date is today (UTC)', { lastFetched: fetched, nextAirDate: '2026-01-10' }, fetched + HOUR, false],
    ['no entry', null, fetched, true],
  ])('%s -> stale %s', (_name, entry, now, stale) => {
    expect(isEpisodeCacheStale(entry, now)).toBe(stale);
  });

  it('reads unreadable text as empty and survives a refused write', () => {
    const refusing = {
      getItem: () => '{not json',
      setItem: () => { throw new DOMException('full', 'QuotaExceededError'); },
    };
    const cache = createEpisodeCache(refusing);
    expect(cache.get(1)).toBeNull();
    cache.set(1, { episodes: [], nextAirDate: null, lastFetched: 5 });
    expect(cache.save()).toBe(false);
    expect(cache.get(1).lastFetched).toBe(5);

    const stored = new Map([[EPISODE_CACHE_KEY, JSON.stringify({ 7: { episodes: [{ id: 1 }], nextAirDate: null, lastFetched: 1 } })]]);
    const storage = { getItem: (key) => stored.get(key) ?? null, setItem: (key, value) => stored.set(key, value) };
    const kept = createEpisodeCache(storage);
    kept.set(8, { episodes: [], nextAirDate: null, lastFetched: 2 });
    kept.save();
    expect(Object.keys(JSON.parse(stored.get(EPISODE_CACHE_KEY)))).toEqual(['7', '8']);
  });
});

describe('request queue', () => {
  it('starts twenty at once, then each one 10,050 ms after the start twenty places before', async () => {
    let clock = 1_000_000;
    const waits = [];
    const queue = createRequestQueue({
      now: () => clock,
      sleep: async (ms) => { waits.push(ms); clock += ms; },
    });
    const starts = [];
    const order = [];
    await Promise.all(Array.from({ length: 25 }, (_, index) => queue.add(async () => {
      starts.push(clock);
      clock += 10; // each request takes a little while
      order.push(index);
    })));
    expect(order).toEqual(Array.from({ length: 25 }, (_, index) => index));
    expect(new Set(starts.slice(0, 20)).size).toBe(20);
    expect(starts[19] - starts[0]).toBe(190);
    for (let index = 20; index < 25; index += 1) expect(starts[index] - starts[index - 20]).toBeGreaterThanOrEqual(10_050);
    expect(waits.length).toBeGreaterThan(0);
    expect(queue.idle).toBe(true);
  });

  it('runs one task at a time and goes on after a failure', async () => {
    const queue = createRequestQueue({ sleep: async () => {} });
    let running = 0;
    let most = 0;
    const task = (fail) => async () => {
      running += 1;
      most = Math.max(most, running);
      await Promise.resolve();
      running -= 1;
      if (fail) throw new Error('refused');
      return 'ok';
    };
    const answers = await Promise.allSettled([queue.add(task(false)), queue.add(task(true)), queue.add(task(false))]);
    expect(answers.map((answer) => answer.status)).toEqual(['fulfilled', 'rejected', 'fulfilled']);
    expect(most).toBe(1);
    await queue.whenIdle();
  });
});

describe('day schedule filter', () => {
  it('keeps English and language-less shows, drops news, other languages and entries without a show', () => {
    expect(filterSchedule(scheduleOf('2026-01-10')).map((entry) => scheduleShow(entry).name)).toEqual(['Stream Street', 'Quiet Hours']);
  });
});
