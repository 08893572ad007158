// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  djb2Base36,
  extractXtreamStreamId,
  m3uAttr,
  makeM3uCategoryId,
  makeM3uChannelId,
  trimWhiteSpace,
  xtreamStreamIdFromUrl,
} from './ids.js';

describe('djb2Base36', () => {
  it.each([
    ['', '45h'],
    ['abc', '3772q3'],
    ['!!!', '375j8o'],
  ])('hashes %j to %s', (text, hash) => {
    expect(djb2Base36(text)).toBe(hash);
  });

  it('hashes UTF-8 bytes with 32-bit wrapping, not UTF-16 units', () => {
    // A long text overflows 32 bits many times; a non-ASCII one differs by encoding.
    const long = 'http://provider.example/live/user/pass/123456.ts'.repeat(4);
    let h = 5381;
    for (const byte of new TextEncoder().encode(long)) h = (Math.imul(h, 33) + byte) | 0;
    expect(djb2Base36(long)).toBe(Math.abs(h).toString(36));
    expect(djb2Base36('é')).toBe(Math.abs(((5381 * 33 + 0xc3) * 33 + 0xa9) | 0).toString(36));
  });
});

describe('m3uAttr', () => {
  it.each([
    ['quoted value keeps its comma', '#EXTINF:-1 group-title="News, World",X', ['group-title'], 'News, World'],
    ['alias matched ignoring case, value keeps case', '#EXTINF:-1 TVG-ID=Xy,Name', ['tvg-id'], 'Xy'],
    ['no match inside a longer name', '#EXTINF:-1 tvg-idx=1,Name', ['tvg-id'], ''],
    ['no match after a name prefix', '#EXTINF:-1 xtvg-id="a",Name', ['tvg-id'], ''],
    ['unquoted value ends at a blank', '#EXTINF:-1 tvg-logo=pic.png group-title="A",X', ['tvg-logo'], 'pic.png'],
    ['empty unquoted value before the next attribute', '#EXTINF:-1 tvg-logo= group-title="A",X', ['tvg-logo'], ''],
    ['unterminated quote reads to the first comma', '#EXTINF:-1 tvg-name="Sky News,Sky News', ['tvg-name'], 'Sky News'],
    ['single quotes', "#EXTINF:-1 tvg-id='abc' x=1,N", ['tvg-id'], 'abc'],
    ['blanks around "="', '#EXTINF:-1 tvg-id = "spaced" ,N', ['tvg-id'], 'spaced'],
    ['second occurrence when the first is empty', '#EXTINF:-1 tvg-id="" tvg-id="b",N', ['tvg-id'], 'b'],
    ['first listed alias wins', '#EXTINF:-1 logo="l.png" tvg-logo="t.png",N', ['tvg-logo', 'logo'], 't.png'],
    ['later alias when the first is empty', '#EXTINF:-1 tvg-logo="" logo="l.png",N', ['tvg-logo', 'logo'], 'l.png'],
    ['value trimmed', '#EXTINF:-1 group-title="  Films  ",N', ['group-title'], 'Films'],
    ['absent', '#EXTINF:-1,Name', ['tvg-id'], ''],
  ])('%s', (_, line, aliases, value) => {
    expect(m3uAttr(line, aliases)).toBe(value);
  });
});

describe('makeM3uCategoryId', () => {
  it.each([
    ['News & Sports', 'S_news---sports'],
    ['  Sport ', 'S_sport'],
    ['Ümlaut TV', 'S_ümlaut-tv'],
    ['!!!', 'S_category-375j8o'],
    ['Новости', 'S_новости'],
    ['-News-', 'S_news'],
  ])('%j gives %s', (group, id) => {
    expect(makeM3uCategoryId('S', group)).toBe(id);
  });
});

describe('makeM3uChannelId', () => {
  it('sanitises the tvg id and resolves collisions in order', () => {
    const used = new Set();
    const h = djb2Base36('http://a/1');
    expect(makeM3uChannelId('S', 'BBC One.uk', 'http://a/0', used)).toBe('S_BBC_One.uk');
    expect(makeM3uChannelId('S', 'x', 'http://a/1', used)).toBe('S_x');
    expect(makeM3uChannelId('S', 'x', 'http://a/1', used)).toBe(`S_x_${h}`);
    expect(makeM3uChannelId('S', 'x', 'http://a/1', used)).toBe(`S_x_${h}_1`);
    expect(makeM3uChannelId('S', 'x', 'http://a/1', used)).toBe(`S_x_${h}_2`);
    expect(makeM3uChannelId('S', '', 'abc', used)).toBe('S_url_3772q3');
    expect(makeM3uChannelId('S', '', 'abc', used)).toBe('S_url_3772q3_1');
    expect(makeM3uChannelId('S', 'Ян', 'u', used)).toBe('S___');
    expect(used.size).toBe(8);
  });

  it('numbers many entries sharing one URL alike with suffix counters, skipping ids taken by tvg ids', () => {
    const entries = [
      ['url_3772q3_2', 'u'],
      ...Array.from({ length: 6 }, () => ['', 'abc']),
      ['url_3772q3_7', 'u'],
      ...Array.from({ length: 3 }, () => ['', 'abc']),
    ];
    const idsWith = (counters) => {
      const used = new Set();
      return entries.map(([tvgId, url]) => makeM3uChannelId('S', tvgId, url, used, counters));
    };
    const plain = idsWith(undefined);
    expect(plain.slice(1, 7)).toEqual(['S_url_3772q3', ...[1, 3, 4, 5, 6].map((k) => `S_url_3772q3_${k}`)]);
    expect(plain.slice(8)).toEqual([8, 9, 10].map((k) => `S_url_3772q3_${k}`));
    expect(idsWith(new Map())).toEqual(plain);
  });
});

describe('Xtream stream ids from URLs', () => {
  it.each([
    ['http://h/live/user/pass/12345.ts', '12345', '12345'],
    ['http://h/live/12345.ts', null, null],
    ['http://h/live/u/p/abc/live/u/p/77.m3u8', '77', '77'],
    ['http://h/LIVE/u/p/99.ts', null, '99'],
    ['http://h/movie/u/p/5.mp4', null, null],
  ])('%s', (url, nativeId, pageId) => {
    expect(xtreamStreamIdFromUrl(url)).toBe(nativeId);
    expect(extractXtreamStreamId(url)).toBe(pageId);
  });
});

it('trims Unicode White_Space, not the byte-order mark', () => {
  expect(trimWhiteSpace('\u0085\u3000 a b\u00a0\t')).toBe('a b');
  expect(trimWhiteSpace('\ufeffa')).toBe('\ufeffa');
});
