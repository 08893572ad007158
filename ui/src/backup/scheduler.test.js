import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import { INSTALLED_AT_KEY, LAST_BACKUP_KEY } from './autoBackup.js';
import { createBackupScheduler, SETTINGS_CHANGED_EVENT } from './scheduler.js';

const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;
const T0 = Date.UTC(2026, 2, 5, 12, 0, 0);

function memoryStorage(entries = {}) {
  const map = new Map(Object.entries(entries).map(([key, value]) => [key, String(value)]));
  return { getItem: (key) => (map.has(key) ? map.get(key) : null), setItem: (key, value) => map.set(key, String(value)) };
}

// The fake timers' clock, with each timer's delay noted.
function recordingClock() {
  const delays = [];
  return {
    delays,
    now: () => Date.now(),
    setTimeout: (work, ms) => {
      delays.push(ms);
      return setTimeout(work, ms);
    },
    clearTimeout: (id) => clearTimeout(id),
  };
}

function setup({ stored = {}, settings = {}, backupNow } = {}) {
  const storage = memoryStorage(stored);
  const current = { enabled: true, intervalHours: 24, ...settings };
  const syncStore = create(() => ({ channelSyncing: false, vodSyncing: false, tmdbMatching: false, cacheClearing: false }));
  const clock = recordingClock();
  const runs = [];
  const scheduler = createBackupScheduler({
    backupNow: backupNow ?? (async () => {
      runs.push(Date.now() - T0);
      storage.setItem(LAST_BACKUP_KEY, String(Date.now()));
      return { success: true, filePath: '/b/x.json' };
    }),
    settings: () => current,
    storage,
    syncStore,
    events: window,
    clock,
  });
  return { scheduler, storage, current, syncStore, clock, runs };
}

let stops = [];
beforeEach(() => {
  vi.useFakeTimers({ now: T0 });
});
afterEach(() => {
  for (const stop of stops) stop();
  stops = [];
  vi.useRealTimers();
});
const started = (context) => {
  stops.push(context.scheduler.start());
  return context;
};

describe('the backup scheduler', () => {
  it.each([
    ['the last run 23 h ago, every 24 h', { [LAST_BACKUP_KEY]: T0 - 23 * HOUR }, 24, HOUR],
    ['never run, first started a week ago', { [INSTALLED_AT_KEY]: T0 - 7 * 24 * HOUR }, 24, 5 * SECOND],
    ['a run 30 min ago, interval 0 (taken as 1 h)', { [LAST_BACKUP_KEY]: T0 - 30 * MINUTE }, 0, 30 * MINUTE],
    ['a last run that is not a whole number, installed 2 h ago', { [LAST_BACKUP_KEY]: '12.5', [INSTALLED_AT_KEY]: T0 - 2 * HOUR }, 6, 4 * HOUR],
    ['a last run in the future (clock set back)', { [LAST_BACKUP_KEY]: T0 + 50 * HOUR }, 24, 24 * HOUR],
  ])('%s: the first timer waits as long as it should', (_, stored, intervalHours, delay) => {
    const { clock } = started(setup({ stored, settings: { intervalHours } }));
    expect(clock.delays).toEqual([delay]);
  });

  it('notes its first start once, and counts the interval from it until a backup is made', () => {
    const { storage, clock, scheduler } = started(setup());
    expect(storage.getItem(INSTALLED_AT_KEY)).toBe(String(T0));
    expect(clock.delays).toEqual([24 * HOUR]);
    scheduler.stop();
    vi.setSystemTime(T0 + HOUR);
    stops.push(scheduler.start());
    expect(storage.getItem(INSTALLED_AT_KEY)).toBe(String(T0));
    expect(clock.delays).toEqual([24 * HOUR, 23 * HOUR]);
  });

  it('counts its own start as activity: a backup due at once waits until 30 s are quiet, then the next interval', async () => {
    const { clock, runs } = started(setup({ stored: { [INSTALLED_AT_KEY]: T0 - 7 * 24 * HOUR } }));
    // Quiet checks at 5 s, 8 s ... 29 s, 32 s.
    await vi.advanceTimersByTimeAsync(32 * SECOND - 1);
    expect(runs).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(runs).toEqual([32 * SECOND]);
    expect(clock.delays.at(-1)).toBe(24 * HOUR);
  });

  it('waits for a quiet moment, but at most 30 minutes for a sync that keeps running', async () => {
    const { syncStore, runs } = started(setup({ stored: { [LAST_BACKUP_KEY]: T0 - 25 * HOUR } }));
    await vi.advanceTimersByTimeAsync(SECOND);
    syncStore.setState({ channelSyncing: true });
    await vi.advanceTimersByTimeAsync(4 * SECOND + 30 * MINUTE - 1);
    expect(runs).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(runs).toEqual([5 * SECOND + 30 * MINUTE]);
  });

  it('runs 30 s after the last sync activity ended', async () => {
    const { syncStore, runs } = started(setup({ stored: { [LAST_BACKUP_KEY]: T0 - 25 * HOUR } }));
    syncStore.setState({ vodSyncing: true });
    await vi.advanceTimersByTimeAsync(MINUTE);
    syncStore.setState({ vodSyncing: false, tmdbMatching: true });
    await vi.advanceTimersByTimeAsync(MINUTE);
    syncStore.setState({ tmdbMatching: false });
    // Ended at 2 min; checks every 3 s from the timer at 5 s.
    await vi.advanceTimersByTimeAsync(29 * SECOND);
    expect(runs).toEqual([]);
    syncStore.setState({ cacheClearing: true });
    await vi.advanceTimersByTimeAsync(3 * SECOND);
    expect(runs).toEqual([2 * MINUTE + 32 * SECOND]);
  });

  it('schedules again on a settings change, from the last success after a failed run, and not while disabled', async () => {
    const answers = [{ success: false, error: 'disk full' }];
    const context = started(setup({
      stored: { [LAST_BACKUP_KEY]: T0 - 2 * HOUR },
      settings: { intervalHours: 6 },
      backupNow: async () => answers.shift() ?? { success: true },
    }));
    const { clock, current } = context;
    expect(clock.delays).toEqual([4 * HOUR]);
    current.intervalHours = 1;
    window.dispatchEvent(new CustomEvent(SETTINGS_CHANGED_EVENT, { detail: {} }));
    expect(clock.delays.at(-1)).toBe(5 * SECOND);
    // Quiet checks at 5 s, 8 s ... 32 s; the failed run leaves the last success, so 5 s again.
    await vi.advanceTimersByTimeAsync(32 * SECOND);
    expect(answers).toEqual([]);
    expect(clock.delays.at(-1)).toBe(5 * SECOND);
    current.enabled = false;
    window.dispatchEvent(new CustomEvent(SETTINGS_CHANGED_EVENT, { detail: {} }));
    expect(vi.getTimerCount()).toBe(0);
  });

  it('stops: no timer, no listening; a second start while started does nothing', () => {
    const context = setup();
    const stop = context.scheduler.start();
    context.scheduler.start();
    expect(context.clock.delays).toEqual([24 * HOUR]);
    stop();
    expect(vi.getTimerCount()).toBe(0);
    window.dispatchEvent(new CustomEvent(SETTINGS_CHANGED_EVENT, { detail: {} }));
    expect(vi.getTimerCount()).toBe(0);
    expect(context.scheduler.isStarted()).toBe(false);
  });
});
