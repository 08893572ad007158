// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { buildM3uCatchupUrl, extractXtreamStreamId } from './catchup.js';

const START = 1_700_000_000_000; // 2023-11-14 22:13:20 UTC
const NOW = START + 600_000;

describe('buildM3uCatchupUrl', () => {
  it.each([
    ['append without a query', '', 'append', 'http://h/live.ts', 60, `http://h/live.ts?utc=1700000000&lutc=${NOW / 1000}`],
    ['shift with a query', '', 'shift', 'http://h/live.ts?a=1', 60, 'http://h/live.ts?a=1&utc=1700000000'],
    ['siptv, type in capitals', '', 'SIPTV', 'http://h/x', 60, 'http://h/x?utc=1700000000'],
    ['flussonic index', '', 'flussonic', 'http://h/ch/index.m3u8', 60, 'http://h/ch/video-1700000000-3600.m3u8'],
    ['fs without index', '', 'fs', 'http://h/ch/mono.m3u8', 60, 'http://h/ch/mono.m3u8?timeshift=1700000000'],
    ['default type', '', 'default', 'http://h/x', 60, 'http://h/x?start=1700000000'],
    ['date fields, seconds placeholder', 'http://a/{Y}/{m}/{d}/{H}-{M}-{S}?d={duration}&e={EH}{EM}', 'default', 'http://h/x', 30,
      'http://a/2023/11/14/22-13-20?d=1800&e=2243'],
    ['placeholders ignore case, date fields do not', 'http://a/?s=${Start}&y={y}&u={UTC_END}', 'default', '', 30,
      'http://a/?s=1700000000&y={y}&u=1700001800'],
    ['offset only in braces', 'http://a/?o={offset}&p=${offset}', 'default', '', 30, 'http://a/?o=600&p=$600'],
    ['catch-up id encoded, minutes as given', 'http://a/{catchup-id}/{duration_min}', 'default', '', 1.5, 'http://a/News%20One/1.5'],
    ['duration 0 still gives 60 s', 'http://a/{duration}/{end}', 'default', '', 0, 'http://a/60/1700000060'],
    ['a template without a stream scheme counts as none', 'file:///etc/{start}', 'shift', 'http://h/x', 60,
      'http://h/x?utc=1700000000'],
  ])('%s', (_name, template, type, url, minutes, expected) => {
    expect(buildM3uCatchupUrl(template, type, url, START, minutes, 'News One', NOW)).toBe(expected);
  });
});

describe('extractXtreamStreamId', () => {
  it.each([
    ['http://h:8080/live/user/pass/12345.ts', '12345'],
    ['http://h/LIVE/u/p/77.M3U8', '77'],
    ['http://h/movie/u/p/5.mp4', null],
    [null, null],
  ])('%s', (url, expected) => expect(extractXtreamStreamId(url)).toBe(expected));
});
