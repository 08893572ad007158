import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clientWith, fakeScoreboards, game } from './testing.js';
import {
  currentWindowFilter, fetchLeaguesInBatches, fetchLiveScoresSubset, fetchUpcomingEvents, liveFirstSort, loadScoreboardForDay,
  loadTodayScoreboard,
} from './scoreboards.js';

const service = vi.hoisted(() => ({ current: null }));
vi.mock('../client/index.js', (importOriginal) => clientWith(importOriginal, () => service.current));
vi.mock('../records/index.js', async (importOriginal) => ({
  ...await importOriginal(),
  normalizeSportsEvent: (raw) => raw,
}));

const NOW = new Date(2026, 2, 10, 15, 0);
const hoursFromNow = (hours) => new Date(NOW.getTime() + hours * 3_600_000);
const ids = (events) => events.map((event) => event.id);

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  service.current = fakeScoreboards();
});
afterEach(() => vi.useRealTimers());

describe('the live window and order', () => {
  it('keeps games under way, today\'s scheduled games and games finished that started within 6 hours', () => {
    const cases = [
      ['live, started yesterday', 'live', new Date(2026, 2, 9, 20), true],
      ['finished, started 5 h ago', 'finished', hoursFromNow(-5), true],
      ['finished, started 6 h ago', 'finished', hoursFromNow(-6), true],
      ['finished, started 7 h ago', 'finished', hoursFromNow(-7), false],
      ['scheduled later today', 'scheduled', new Date(2026, 2, 10, 23, 30), true],
      ['scheduled early today, not reported started', 'scheduled', new Date(2026, 2, 10, 0, 5), true],
      ['scheduled tomorrow', 'scheduled', new Date(2026, 2, 11, 0, 30), false],
      ['scheduled yesterday', 'scheduled', new Date(2026, 2, 9, 23, 0), false],
    ];
    for (const [name, status, start, kept] of cases) {
      expect(currentWindowFilter([game(name, 'nba', start, status)], NOW).length, name).toBe(kept ? 1 : 0);
    }
  });

  it('puts games under way first, each part by start time', () => {
    const events = [
      game('later', 'nba', hoursFromNow(3)),
      game('done', 'nba', hoursFromNow(-4), 'finished'),
      game('live-late', 'nba', hoursFromNow(-1), 'live'),
      game('started', 'nba', hoursFromNow(-0.5)),
      game('live-early', 'nba', hoursFromNow(-2), 'live'),
      game('soon', 'nba', hoursFromNow(1)),
    ];
    expect(ids(liveFirstSort(events))).toEqual(['live-early', 'live-late', 'started', 'done', 'soon', 'later']);
  });
});

describe('scoreboard loads', () => {
  it('answers no games for an answer without events or an unknown league; only today\'s load hides a failure', async () => {
    service.current = fakeScoreboards({ nba: null, nhl: 'fail' });
    expect(await loadScoreboardForDay('nba', NOW)).toEqual([]);
    expect(await loadScoreboardForDay('no-such-league')).toEqual([]);
    await expect(loadScoreboardForDay('nhl')).rejects.toThrow();
    expect(await loadTodayScoreboard('nhl')).toEqual([]);
  });
});

describe('fetchLeaguesInBatches', () => {
  it('fetches 12 leagues 5, 5 and 2 at a time with 5 s pauses, reporting every league', async () => {
    const leagues = Array.from({ length: 12 }, (_, i) => `l${i}`);
    service.current = fakeScoreboards(Object.fromEntries(leagues.map((key) => [key, [game(`${key}-g`, key, hoursFromNow(-1), 'live')]])));
    const progress = [];
    const done = fetchLeaguesInBatches(leagues, (events, batch, batches, completed, total) => {
      progress.push({ shown: events.length, batch, batches, completed, total });
    });
    await vi.runAllTimersAsync();
    const result = await done;

    const start = NOW.getTime();
    expect(service.current.log.map(({ league, at }) => [league, at - start])).toEqual(
      leagues.map((key, i) => [key, Math.floor(i / 5) * 5000]),
    );
    expect(progress.map((step) => step.completed)).toEqual(leagues.map((_, i) => i + 1));
    expect(progress.every((step) => step.total === 12 && step.batches === 3)).toBe(true);
    expect(progress.map((step) => step.batch)).toEqual([0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2]);
    expect(progress.map((step) => step.shown)).toEqual(leagues.map((_, i) => i + 1));
    expect(result).toHaveLength(12);
  });

  it('lets previous games stand for their league until it answers, and drops them when it fails', async () => {
    service.current = fakeScoreboards({ nba: 'fail', nhl: [game('nhl-new', 'nhl', hoursFromNow(1))] });
    const previous = [
      game('nba-old', 'nba', hoursFromNow(-1), 'live'),
      game('nhl-old', 'nhl', hoursFromNow(-1), 'live'),
      game('mlb-kept', 'mlb', hoursFromNow(-1), 'live'),
    ];
    const steps = [];
    const result = await fetchLeaguesInBatches(['nba', 'nhl'], (events) => steps.push(ids(events).sort()), previous);
    expect(ids(result).sort()).toEqual(['mlb-kept', 'nhl-new']);
    expect(steps[0]).toContain('mlb-kept');
  });

  it('without due leagues answers the previous games in the window, asking nothing', async () => {
    const previous = [game('old', 'nba', hoursFromNow(-8), 'finished'), game('now', 'nba', hoursFromNow(-1), 'live')];
    expect(ids(await fetchLiveScoresSubset([], previous))).toEqual(['now']);
    expect(service.current.log).toEqual([]);
  });
});

describe('fetchUpcomingEvents', () => {
  it('asks each league for the date range and keeps the scheduled games ahead, by start time', async () => {
    service.current = fakeScoreboards({
      nba: [game('far', 'nba', hoursFromNow(80)), game('b', 'nba', hoursFromNow(30)), game('past', 'nba', hoursFromNow(-1))],
      nhl: [game('a', 'nhl', hoursFromNow(2)), game('end', 'nhl', hoursFromNow(72)), game('done', 'nhl', hoursFromNow(5), 'finished')],
    });
    const done = fetchUpcomingEvents(3, ['nba', 'nhl']);
    await vi.runAllTimersAsync();
    expect(ids(await done)).toEqual(['a', 'b', 'end']);
    expect(service.current.log[0].range).toEqual([NOW.toISOString(), hoursFromNow(72).toISOString()]);
  });
});
