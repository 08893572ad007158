import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSlots, VERDICT_STORE_KEY } from './logoVerdicts.js';

const DAY = 86_400_000;

async function freshVerdicts() {
  vi.resetModules();
  return import('./logoVerdicts.js');
}

describe('light/dark verdicts', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: 100 * DAY });
    localStorage.clear();
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.fetchProxy;
  });

  it('reads the stored object once, upgrading the old plain form and dropping junk', async () => {
    localStorage.setItem(VERDICT_STORE_KEY, JSON.stringify({
      old: 'dark', kept: { v: 'light', t: 99 * DAY }, stale: { v: 'dark', t: 92 * DAY }, junk: { v: 3 },
    }));
    const verdicts = await freshVerdicts();
    expect(verdicts.getCachedLogoVerdict('old')).toBe('dark');
    expect(verdicts.getFreshLogoVerdict('old')).toBe('dark');
    expect(verdicts.getFreshLogoVerdict('kept')).toBe('light');
    // Eight days old: used for the first paint, but not fresh.
    expect(verdicts.getCachedLogoVerdict('stale')).toBe('dark');
    expect(verdicts.getFreshLogoVerdict('stale')).toBeUndefined();
    expect(verdicts.getCachedLogoVerdict('junk')).toBeUndefined();
    expect(verdicts.getCachedLogoVerdict('')).toBeUndefined();
  });

  it('re-analyses a stale verdict and rewrites it; an unmeasurable logo becomes light', async () => {
    localStorage.setItem(VERDICT_STORE_KEY, JSON.stringify({ stale: { v: 'dark', t: 92 * DAY } }));
    const verdicts = await freshVerdicts();
    expect(await verdicts.analyseLogoVerdict('stale')).toBe('light');
    vi.advanceTimersByTime(2000);
    expect(JSON.parse(localStorage.getItem(VERDICT_STORE_KEY)).stale).toEqual({ v: 'light', t: 100 * DAY });
    expect(verdicts.getFreshLogoVerdict('stale')).toBe('light');

    verdicts.clearLogoVerdicts();
    expect(localStorage.getItem(VERDICT_STORE_KEY)).toBeNull();
    expect(verdicts.getCachedLogoVerdict('stale')).toBeUndefined();
  });

  it('shares one analysis per URL while it runs', async () => {
    const verdicts = await freshVerdicts();
    let finish;
    window.fetchProxy = { fetchBinary: vi.fn(() => new Promise((resolve) => { finish = resolve; })) };
    const first = verdicts.analyseLogoVerdict('http://p/a.png');
    const second = verdicts.analyseLogoVerdict('http://p/a.png');
    await vi.waitFor(() => expect(window.fetchProxy.fetchBinary).toHaveBeenCalledTimes(1));
    finish({ success: false });
    expect(await first).toBe('light');
    expect(await second).toBe('light');
    expect(window.fetchProxy.fetchBinary).toHaveBeenCalledTimes(1);
  });
});

describe('analysis download slots', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('lets eight run, queues the rest in order and gives up on a waiter after 15 s', async () => {
    const slots = createSlots(8, 15_000);
    const granted = await Promise.all(Array.from({ length: 8 }, () => slots.acquire()));
    expect(granted.every(Boolean)).toBe(true);
    const ninth = slots.acquire();
    const tenth = slots.acquire();
    slots.release();
    expect(await ninth).toBe(true);
    expect(slots.taken).toBe(8);
    vi.advanceTimersByTime(15_000);
    expect(await tenth).toBe(false);
    slots.release();
    expect(slots.taken).toBe(7);
  });
});
