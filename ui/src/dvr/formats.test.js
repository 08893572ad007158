// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { formatBytes, formatDateTime, formatElapsed, formatSpan, formatSpeed } from './formats.js';

describe('DVR formats', () => {
  it.each([
    [0, '0 B'],
    [undefined, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '1.5 KB'],
    [1_048_576 * 2.345, '2.35 MB'],
    [1024 ** 3 * 3, '3 GB'],
    [1024 ** 4 * 2, '2048 GB'],
  ])('bytes %s -> %s', (value, text) => expect(formatBytes(value)).toBe(text));

  it.each([
    [0, '0 KB/s'],
    [null, '0 KB/s'],
    [512, '0.5 KB/s'],
    [1023 * 1024, '1023.0 KB/s'],
    [1024 * 1024 * 1.5, '1.50 MB/s'],
  ])('speed %s -> %s', (value, text) => expect(formatSpeed(value)).toBe(text));

  it.each([
    [0, 90, '2m'],
    [0, 2700, '45m'],
    [0, 3600, '1h 0m'],
    [0, 3900 + 29, '1h 5m'],
  ])('span %s..%s -> %s', (start, end, text) => expect(formatSpan(start, end)).toBe(text));

  it.each([
    [0, '0:00'],
    [65.9, '1:05'],
    [3599, '59:59'],
    [3661, '1:01:01'],
  ])('elapsed %s -> %s', (value, text) => expect(formatElapsed(value)).toBe(text));

  it('dates follow the guide clock', () => {
    const noon = Date.UTC(2026, 0, 5, 15, 4) / 1000;
    expect(formatDateTime(noon, 'en-US', '24h')).not.toMatch(/PM|AM/);
    expect(formatDateTime(noon, 'en-US', '12h')).toMatch(/PM|AM/);
  });
});
