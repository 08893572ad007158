// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { guessCastMimeType, rewriteTsToM3u8 } from './castMedia.js';

describe('rewriteTsToM3u8', () => {
  it.each([
    ['http://h:8080/live/u/p/123', 'http://h:8080/live/u/p/123.m3u8'],
    ['http://h:8080/live/u/p/123/', 'http://h:8080/live/u/p/123.m3u8'],
    ['http://h/live/u/p/123.ts', 'http://h/live/u/p/123.m3u8'],
    ['http://h/a/stream.TS?token=a%20b', 'http://h/a/stream.m3u8?token=a%20b'],
    ['http://h/get.php?username=u&output=TS&x=a+b', 'http://h/get.php?username=u&output=m3u8&x=a+b'],
    ['http://h/play?extension=ts', 'http://h/play?extension=m3u8'],
    ['http://h/movie/u/p/5.mkv', 'http://h/movie/u/p/5.mkv'],
    ['http://h/live/u/p', 'http://h/live/u/p'],
    ['http://h/live/u/p/1.m3u8', 'http://h/live/u/p/1.m3u8'],
    ['http://host.ts/', 'http://host.ts/'],
    ['not a url/live.ts?output=ts&b=1', 'not a url/live.m3u8?output=m3u8&b=1'],
    ['', ''],
  ])('%s', (input, expected) => {
    expect(rewriteTsToM3u8(input)).toBe(expected);
  });
});

describe('guessCastMimeType', () => {
  it.each([
    [['http://h/a.m3u8', 'http://h/a.ts'], 'application/x-mpegURL'],
    [['http://h/hls/x'], 'application/x-mpegURL'],
    [['http://h/a.TS'], 'video/mp2t'],
    [['http://h/movie/1.mp4'], 'video/mp4'],
    [['http://h/movie/1.mkv'], 'video/x-matroska'],
    [['http://h/clip.webm'], 'video/webm'],
    [['http://h/stream/42'], 'application/x-mpegURL'],
  ])('%j', (addresses, expected) => {
    expect(guessCastMimeType(...addresses)).toBe(expected);
  });
});
