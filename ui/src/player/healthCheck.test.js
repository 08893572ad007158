// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { assessHealth, readHealthProperties } from './healthCheck.js';

const baseline = (overrides = {}) => ({
  lastHealthPosition: 10, lastPosition: 10, lastCacheEnd: 20, lastForwardBytes: 5000, lastProgressAt: 0,
  starveSince: null, retryAttempt: 0, retryInProgress: false, playbackEstablished: true, ...overrides,
});
const still = { timePos: 10, pausedForCache: false, bufferingState: null, cache: null, eof: false, coreIdle: false, idleActive: false };

describe('health assessment', () => {
  it.each([
    ['position', { timePos: 10.5 }, true],
    ['position within the jitter', { timePos: 10.2 }, false],
    ['cache end', { cache: { 'cache-end': 20.5 } }, true],
    ['cache end within the jitter', { cache: { 'cache-end': 20.1 } }, false],
    ['reader ahead of the position', { cache: { 'reader-pts': 10.6 } }, true],
    ['forward bytes', { cache: { 'fw-bytes': 5001 } }, true],
    ['forward bytes unchanged', { cache: { 'fw-bytes': 5000 } }, false],
  ])('progress by %s', (name, readings, progress) => {
    const refs = baseline({ retryAttempt: 3 });
    const verdict = assessHealth({ ...still, ...readings }, refs, { now: 1000, watchdogMs: 10000 });
    expect(verdict.progress).toBe(progress);
    expect(refs.retryAttempt).toBe(progress ? 0 : 3);
    expect(refs.lastProgressAt).toBe(progress ? 1000 : 0);
  });

  it.each([[10, 5000], [6, 3500], [3, 3000]])('a starving buffer with a %ds watchdog fails after %dms', (seconds, limit) => {
    const watchdogMs = seconds * 1000;
    const starving = { ...still, pausedForCache: true, cache: { 'cache-duration': 0.2 } };
    const refs = baseline();
    const at = (now) => {
      refs.lastProgressAt = now; // only the starving counts here, not the watchdog
      return assessHealth(starving, refs, { now, watchdogMs }).failure;
    };
    expect(at(100_000)).toBeNull();
    expect(at(100_000 + limit - 1)).toBeNull();
    expect(at(100_000 + limit)).toEqual({ kind: 'starved', ms: limit });
  });

  it('a healthy cache is not starving, and the watchdog fires without any progress', () => {
    const refs = baseline();
    const healthyCache = { ...still, pausedForCache: true, cache: { 'cache-start': 0, 'cache-end': 20 } };
    expect(assessHealth(healthyCache, refs, { now: 9999, watchdogMs: 10000 }).failure).toBeNull();
    expect(refs.starveSince).toBeNull();
    expect(assessHealth(still, refs, { now: 10000, watchdogMs: 10000 }).failure).toEqual({ kind: 'stalled', ms: 10000 });
  });

  it.each([
    ['eof', { eof: true, timePos: 11 }, 'idle'],
    ['core idle without progress', { coreIdle: true }, 'idle'],
    ['idle-active without progress', { idleActive: true }, 'idle'],
    ['core idle with progress', { coreIdle: true, timePos: 11 }, null],
  ])('%s', (name, readings, kind) => {
    expect(assessHealth({ ...still, ...readings }, baseline(), { now: 1, watchdogMs: 10000 }).failure?.kind ?? null).toBe(kind);
  });

  it('judges nothing before playback is established', () => {
    const refs = baseline({ playbackEstablished: false });
    expect(assessHealth({ ...still, eof: true }, refs, { now: 50_000, watchdogMs: 10000 }).failure).toBeNull();
    assessHealth({ ...still, timePos: 12 }, refs, { now: 50_000, watchdogMs: 10000 });
    expect(refs.playbackEstablished).toBe(true);
  });
});

describe('health readings', () => {
  it('takes "yes"/"no" texts and booleans as flags, unwraps data and drops unusable values', async () => {
    const answers = {
      'time-pos': { data: 42.5 }, 'paused-for-cache': 'yes', 'cache-buffering-state': 'full',
      'demuxer-cache-state': [1, 2], 'eof-reached': 'no', 'core-idle': true, 'idle-active': 'maybe',
    };
    const readings = await readHealthProperties({ getProperty: async (name) => answers[name] });
    expect(readings).toEqual({
      timePos: 42.5, pausedForCache: true, bufferingState: null, cache: null, eof: false, coreIdle: true, idleActive: false,
    });
    const failing = await readHealthProperties({ getProperty: async () => { throw new Error('no player'); } });
    expect(failing).toMatchObject({ timePos: null, pausedForCache: false, cache: null });
  });
});
