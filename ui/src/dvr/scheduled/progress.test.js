// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { isPastContentDownload, progressPercent, progressTimeText } from './progress.js';

const NOW = 10_000;
const schedule = (extra = {}) => ({ scheduled_start: 6_400, scheduled_end: 13_600, stream_url: 'http://127.0.0.1:9/live/1.ts', ...extra });
const active = (extra = {}) => ({ elapsed_seconds: 600, scheduled_duration: 3_600, progress_seconds: null, ...extra });

describe('a running recording', () => {
  it.each([
    ['a live recording before its end', {}, false],
    ['one whose end has come', { scheduled_end: NOW }, true],
    ['an archive address with utc= and a future end', { stream_url: 'http://127.0.0.1:9/play?utc=1700000000' }, true],
    ['an archive address with start=', { stream_url: 'http://127.0.0.1:9/x?start=5' }, true],
    ['a timeshift address', { stream_url: 'http://127.0.0.1:9/timeshift/u/p/60/x.ts' }, true],
    ['a live recording without an end', { scheduled_end: 0 }, false],
    ['a schedule without an address', { stream_url: null }, false],
  ])('%s: download %s', (_, extra, download) => expect(isPastContentDownload(schedule(extra), NOW)).toBe(download));

  it.each([
    ['elapsed time for a recording', active(), false, 100 / 6],
    ['fetched time for a download', active({ progress_seconds: 1_800 }), true, 50],
    ['elapsed time for a download that reports none fetched', active(), true, 100 / 6],
    ['at most 100', active({ elapsed_seconds: 7_200 }), false, 100],
    ['nothing without a scheduled duration', active({ scheduled_duration: 0 }), false, 0],
  ])('percent done counts %s', (_, running, download, percent) => {
    expect(progressPercent(running, download)).toBeCloseTo(percent);
  });

  it.each([
    ['a recording', schedule(), active({ elapsed_seconds: 725 }), false, '12:05 / 2h 0m'],
    ['a recording without an end', schedule({ scheduled_end: 0 }), active({ elapsed_seconds: 3_725 }), false, '1:02:05 / Until stopped'],
    ['a download', schedule(), active({ progress_seconds: 1_799.6, scheduled_duration: 7_200 }), true, '29:59 / 2h 0m (25%)'],
  ])('time text of %s', (_, running, progress, download, text) => {
    expect(progressTimeText(running, progress, download, 'Until stopped')).toBe(text);
  });
});
