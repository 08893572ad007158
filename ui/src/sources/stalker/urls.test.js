// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { generateFallbackUrls, resolvePosterUrl, sanitizeStreamUrl } from './urls.js';
import { deviceIdentity, metricsJson, randomHex } from './identity.js';

describe('generateFallbackUrls', () => {
  it.each([
    ['portal.example', ['http://portal.example/stalker_portal/server/load.php', 'http://portal.example/portal.php', 'http://portal.example/c/']],
    ['http://portal.example:8080/', ['http://portal.example:8080/stalker_portal/server/load.php', 'http://portal.example:8080/portal.php', 'http://portal.example:8080/c/']],
    ['http://p.example/c/', ['http://p.example/portal.php', 'http://p.example/stalker_portal/server/load.php']],
    ['https://p.example/c', ['https://p.example/portal.php', 'https://p.example/stalker_portal/server/load.php']],
    ['http://p.example/stalker_portal/', ['http://p.example/stalker_portal/server/load.php', 'http://p.example/portal.php']],
    ['http://p.example/iptv/stalker_portal/c', ['http://p.example/iptv/stalker_portal/server/load.php', 'http://p.example/portal.php']],
    ['http://p.example/stalker_portal/server/load.php', ['http://p.example/stalker_portal/server/load.php', 'http://p.example/portal.php']],
    ['http://p.example/portal.php', ['http://p.example/portal.php', 'http://p.example/stalker_portal/server/load.php']],
    ['http://p.example/mag/load.php///', ['http://p.example/mag/load.php', 'http://p.example/stalker_portal/server/load.php', 'http://p.example/portal.php']],
  ])('%s', (typed, candidates) => {
    expect(generateFallbackUrls(typed)).toEqual(candidates);
  });

  it('fails on an address that cannot be parsed', () => {
    expect(() => generateFallbackUrls('http://exa mple.com:99999/')).toThrow();
  });
});

describe('sanitizeStreamUrl', () => {
  const PORTAL = 'http://portal.example:8080/stalker_portal/server/load.php';
  it.each([
    ['ffmpeg http://localhost/ch/1001_', 'http://portal.example:8080/ch/1001_'],
    ['FFRT   http://127.0.0.1:88/play/live.php?stream=5', 'http://portal.example:8080/play/live.php?stream=5'],
    ['/media/file_12.mpg', 'http://portal.example:8080/media/file_12.mpg'],
    ['http://:8888/live/x.ts', 'http://portal.example:8888/live/x.ts'],
    ['  http://cdn.example/a.m3u8 ', 'http://cdn.example/a.m3u8'],
    ['http://localhostess.example/a', 'http://localhostess.example/a'],
  ])('%s', (input, output) => {
    expect(sanitizeStreamUrl(input, PORTAL)).toBe(output);
  });

  it('answers the input when the portal URL cannot be read', () => {
    expect(sanitizeStreamUrl('ffmpeg /x', 'not a url')).toBe('ffmpeg /x');
  });

  it('resolves poster paths against the portal origin', () => {
    expect(resolvePosterUrl('/stalker_portal/screenshots/1.jpg', PORTAL)).toBe('http://portal.example:8080/stalker_portal/screenshots/1.jpg');
    expect(resolvePosterUrl('https://img.example/1.jpg', PORTAL)).toBe('https://img.example/1.jpg');
    expect(resolvePosterUrl('img/1.jpg', PORTAL)).toBe('img/1.jpg');
    expect(resolvePosterUrl(null, PORTAL)).toBe('');
  });
});

describe('device identity', () => {
  // Digests of the MAC text exactly as typed: the two cases are two devices.
  it.each([
    ['00:1A:79:AB:CD:EF', 'FA30BAAEA4EE0', 'A446559A63A6A489959198534E649760C6A9A6474DEE7C20314C2F1903B36422',
      'B4EEFDA6D0FBA767D56A7312F53F8B9FB6815D40A7F46E896B0C0233A5936DCE', '42f241488833c1b46574479aa9e60493f1f08d61'],
    ['00:1a:79:ab:cd:ef', '5E680A3FCC129', 'B9A50FD2C2D796D044F77EFC42364ADEF3A64A77470155111950A509FD04952E',
      '91D0310BBC400EE2DFCAD51625726F47270A126EA2DE0A7D28242EA05CA9FFC0', '632b42f1d8091ada49246d3fd32aa21405166e64'],
  ])('%s', (mac, serial, deviceId, signature, hwVersion2) => {
    expect(deviceIdentity(mac)).toEqual({ serial, deviceId, deviceId2: deviceId, signature, hwVersion2 });
  });

  it('writes the metrics with its keys in order and fresh random hex', () => {
    const random = randomHex(20);
    expect(random).toMatch(/^[0-9a-f]{40}$/);
    expect(randomHex(20)).not.toBe(random);
    expect(metricsJson({ mac: 'M', serial: 'S', random: 'r' })).toBe(
      '{"mac":"M","sn":"S","type":"STB","model":"MAG250","uid":"","random":"r"}',
    );
  });
});
