// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { alternativeStreamUrls, isLocalNetworkUrl, isYouTubeUrl } from './streamUrls.js';

describe('stream addresses', () => {
  it.each([
    ['http://h.example/live/u/p/1.ts', true, ['http://h.example/live/u/p/1.m3u8', 'http://h.example/live/u/p/1.m3u']],
    ['http://h.example/live/1.TS?token=a.b', true, ['http://h.example/live/1.m3u8?token=a.b', 'http://h.example/live/1.m3u?token=a.b']],
    ['http://h.example/1.m3u8', true, ['http://h.example/1.m3u']],
    ['http://h.example/1.m3u', true, ['http://h.example/1.m3u8']],
    ['http://h.example/movie/7.mkv', false, ['http://h.example/movie/7.m3u8', 'http://h.example/movie/7.ts']],
    ['http://h.example/movie/7.m3u8', false, ['http://h.example/movie/7.ts']],
    ['http://h.example/movie/7.ts', false, ['http://h.example/movie/7.m3u8']],
    ['http://h.example/live/stream', true, []],
    ['http://h.example/v1.2/stream', true, []],
    ['not a url.ts', true, []],
    ['https://www.youtube.com/watch.ts', true, []],
  ])('%s (live %s)', (url, live, expected) => {
    expect(alternativeStreamUrls(url, live)).toEqual(expected);
  });

  it.each([
    ['http://localhost:8080/a', true], ['http://[::1]/a', true], ['http://127.0.0.1/a', true], ['http://10.1.2.3/a', true],
    ['http://192.168.1.9/a', true], ['http://172.16.0.1/a', true], ['http://172.31.9.9/a', true], ['http://172.32.0.1/a', false],
    ['http://172.15.0.1/a', false], ['http://8.8.8.8/a', false], ['http://tv.example/a', false], ['junk', false],
  ])('%s is on the local network: %s', (url, local) => {
    expect(isLocalNetworkUrl(url)).toBe(local);
  });

  it.each([
    ['https://www.youtube.com/watch?v=1', true], ['youtube.com/watch', true], ['http://m.youtube.com/x', true],
    ['https://youtu.be/abc', true], ['https://notyoutube.com/x', false], ['https://youtube.com.evil.example/x', false],
  ])('%s is a YouTube address: %s', (url, expected) => {
    expect(isYouTubeUrl(url)).toBe(expected);
  });
});
