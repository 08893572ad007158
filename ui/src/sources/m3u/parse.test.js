import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';
import { djb2Base36 } from './ids.js';
import { fetchAndParseM3U, parseM3U } from './parse.js';
import { setShellFetchImplementation } from '../../platform/shellFetch.js';
import { setInvokeImplementation } from '../../shell/core.js';

const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), 'fixtures');
const fixture = (name) => new TextDecoder().decode(readFileSync(join(FIXTURES, name)));

describe('parseM3U', () => {
  it('reads a provider playlist into category and channel rows', () => {
    // The shell's text decoding removes a byte-order mark; a file read as raw
    // text may still carry it.
    const raw = '\ufeff' + fixture('provider.m3u').replace(/^\ufeff/, '');
    const { categories, channels, epgUrl } = parseM3U(raw, 'S');

    expect(epgUrl).toBe('http://guide.example/two.xml');
    expect(categories).toEqual([
      { category_id: 'S_news', category_name: 'News', source_id: 'S', display_order: 0 },
      { category_id: 'S_sport', category_name: 'Sport', source_id: 'S', display_order: 1 },
      { category_id: 'S_uncategorized', category_name: 'Uncategorized', source_id: 'S', display_order: 2 },
      { category_id: 'S_category-375j8o', category_name: '!!!', source_id: 'S', display_order: 3 },
    ]);

    expect(channels.map((c) => [c.stream_id, c.name, c.provider_order])).toEqual([
      ['S_bbc1.uk', 'BBC One', 0],
      [`S_bbc1.uk_${djb2Base36('https://stream.example/bbc1hd.m3u8')}`, 'BBC One HD', 1],
      [`S_url_${djb2Base36('rtmp://stream.example/sport')}`, 'Fallback Name', 2],
      [`S_url_${djb2Base36('http://stream.example/nogroup.ts')}`, 'No Group', 3],
      [`S_url_${djb2Base36('http://stream.example/punct.ts')}`, 'Channel 5', 4],
    ]);

    const [bbc, bbcHd, sport, noGroup, punct] = channels;
    expect(bbc).toEqual({
      stream_id: 'S_bbc1.uk',
      name: 'BBC One',
      stream_icon: 'http://logo/bbc1.png',
      epg_channel_id: 'bbc1.uk',
      category_ids: ['S_news'],
      direct_url: 'http://stream.example/live/user/pass/12345.ts',
      source_id: 'S',
      tv_archive: 1,
      provider_order: 0,
      catchup_type: 'append',
      catchup_source: null,
      catchup_days: 7,
      channel_num: 12,
      xtream_stream_id: '12345',
    });
    expect(bbcHd).toMatchObject({ category_ids: ['S_news'], catchup_days: 0, tv_archive: 1 });
    expect(bbcHd).not.toHaveProperty('channel_num');
    expect(bbcHd).not.toHaveProperty('xtream_stream_id');
    expect(sport).toMatchObject({ channel_num: 3, catchup_type: 'shift', stream_icon: '', epg_channel_id: '' });
    expect(noGroup).toMatchObject({ stream_icon: 'http://logo/l.png', category_ids: ['S_uncategorized'] });
    expect(punct).toMatchObject({ channel_num: -3, category_ids: ['S_category-375j8o'] });
  });

  it.each([
    ['a directive line between entry and URL changes nothing', '#EXTINF:-1,A\n#EXTVLCOPT:x=y\n#KODIPROP:a=b\n\nhttp://h/a', ['A']],
    ['two entry lines in a row keep the second', '#EXTINF:-1,First\n#EXTINF:-1,Second\nhttp://h/a', ['Second']],
    ['an entry followed by a udp URL does not carry over', '#EXTINF:-1,A\nudp://x\nhttp://h/a', []],
    ['a capitalised scheme is no URL', '#EXTINF:-1,A\nHTTP://h/a', []],
    ['a lower-case entry line is a comment', '#extinf:-1,A\nhttp://h/a', []],
    ['a blank name takes the tvg-name, else stays empty', '#EXTINF:-1 tvg-name="T", \nhttp://h/a\n#EXTINF:-1, \nhttp://h/b', ['T', '']],
    ['a comma inside an attribute counts', '#EXTINF:-1 group-title="A,B"\nhttp://h/a', ['B"']],
  ])('%s', (_, text, names) => {
    expect(parseM3U(text, 'S').channels.map((c) => c.name)).toEqual(names);
  });

  it('reads catch-up defaults from header lines value by value', () => {
    const text = [
      '#EXTM3U catchup-days="0" tvg-shift="-2"',
      '#EXTINF:-1,Plain',
      'http://h/1',
      '#EXTM3U timeshift="2"',
      '#EXTINF:-1,Shifted',
      'http://h/2',
      '#EXTM3U catchup="append" catchup-source="?s={start}"',
      '#EXTINF:-1 catchup-days="-1",Own',
      'http://h/3',
    ].join('\n');
    const rows = parseM3U(text, 'S').channels.map((c) => [c.catchup_type, c.catchup_source, c.catchup_days, c.tv_archive]);
    expect(rows).toEqual([
      [null, null, null, 0],
      ['shift', null, null, 1],
      ['append', '?s={start}', -1, 1],
    ]);
  });

  it('treats a body with bare carriage returns as one line', () => {
    expect(parseM3U(fixture('bare_cr.m3u'), 'S')).toEqual({ channels: [], categories: [], epgUrl: null });
  });

  it('answers empty lists for a text without entries', () => {
    expect(parseM3U('<html><body>Not found</body></html>', 'S')).toEqual({ channels: [], categories: [], epgUrl: null });
  });
});

describe('fetchAndParseM3U', () => {
  afterEach(() => {
    setShellFetchImplementation(null);
    setInvokeImplementation(null);
  });

  function serve(status, body, statusText = 'OK', headers = {}) {
    const calls = [];
    setShellFetchImplementation(async (url, options) => {
      calls.push({ url, options });
      return new Response(body, { status, statusText, headers });
    });
    return calls;
  }

  // The shell's decoder, answering for the bytes it is given; null rejects.
  function shellDecoder(answer) {
    const calls = [];
    setInvokeImplementation(async (cmd, args) => {
      calls.push({ cmd, args });
      if (cmd !== 'plugin:text|decode') return null;
      if (answer === null) throw new Error('Command plugin:text|decode not found');
      return answer;
    });
    return calls;
  }

  const CP1251_ENTRY = Uint8Array.from([
    ...new TextEncoder().encode('#EXTM3U\n#EXTINF:-1,'),
    0xcf, 0xe5, 0xf0, 0xe2, 0xfb, 0xe9, // Первый in windows-1251
    ...new TextEncoder().encode('\nhttp://h/1\n'),
  ]);

  it.each([
    ['UTF-8 without a charset', '#EXTM3U\n#EXTINF:-1,Café\nhttp://h/1\n', {}, false],
    ['UTF-8 with a UTF-8 charset', '#EXTM3U\n#EXTINF:-1,Café\nhttp://h/1\n', { 'Content-Type': 'audio/x-mpegurl; charset="UTF-8"' }, false],
    ['UTF-8 with another charset', '#EXTM3U\n#EXTINF:-1,Café\nhttp://h/1\n', { 'Content-Type': 'audio/x-mpegurl;charset=koi8-r' }, true],
    ['bytes that are not UTF-8', CP1251_ENTRY, { 'Content-Type': 'audio/x-mpegurl' }, true],
  ])('decodes %s as the native sync does', async (_, body, headers, viaShell) => {
    serve(200, body, 'OK', headers);
    const calls = shellDecoder({ text: '#EXTM3U\n#EXTINF:-1,From shell\nhttp://h/1\n', detectedEncoding: null });
    const { channels } = await fetchAndParseM3U('http://p/x.m3u', 'S', 'UA');
    const decodes = calls.filter((c) => c.cmd === 'plugin:text|decode');
    expect(channels.map((c) => c.name)).toEqual([viaShell ? 'From shell' : 'Café']);
    expect(decodes).toHaveLength(viaShell ? 1 : 0);
    if (viaShell) {
      const sent = Uint8Array.from(atob(decodes[0].args.bodyBase64), (c) => c.charCodeAt(0));
      expect([...sent]).toEqual([...(typeof body === 'string' ? new TextEncoder().encode(body) : body)]);
      expect(decodes[0].args.contentType).toBe(headers['Content-Type']);
    }
  });

  it('logs the encoding the shell detected, and reads UTF-8 when the shell cannot decode', async () => {
    serve(200, CP1251_ENTRY);
    const calls = shellDecoder({ text: '#EXTM3U\n#EXTINF:-1,Первый\nhttp://h/1\n', detectedEncoding: 'windows-1251' });
    expect((await fetchAndParseM3U('http://p/x.m3u', 'S', 'UA')).channels[0].name).toBe('Первый');
    const warnings = calls.filter((c) => c.cmd === 'plugin:log|log');
    expect(warnings.map((c) => [c.args.level, c.args.message])).toEqual([
      ['warn', '[M3U] The playlist names no character set and is not UTF-8; read as windows-1251'],
    ]);

    serve(200, CP1251_ENTRY);
    shellDecoder(null);
    expect((await fetchAndParseM3U('http://p/x.m3u', 'S', 'UA')).channels[0].name).toBe('\ufffd'.repeat(6));
  });

  it('downloads with the default user agent, a time-out and a body limit', async () => {
    const calls = serve(200, '#EXTM3U\n#EXTINF:-1 group-title="A",One\nhttp://h/1\n');
    const result = await fetchAndParseM3U('http://p.example/get.php?username=u&password=p', 'S', '');
    expect(result.channels).toHaveLength(1);
    expect(calls[0].options.headers['User-Agent']).toBe('VLC/3.0.18 LibVLC/3.0.18');
    expect(calls[0].options.timeout).toBeGreaterThan(0);
    expect(calls[0].options.connectTimeout).toBeGreaterThan(0);
    expect(calls[0].options.maxBodyBytes).toBe(512 * 1024 * 1024);
  });

  it('accepts a playlist that announces no entries', async () => {
    serve(200, '#EXTM3U url-tvg="http://g/x.xml"\n');
    expect(await fetchAndParseM3U('http://p/x.m3u', 'S', 'UA')).toEqual({ channels: [], categories: [], epgUrl: 'http://g/x.xml' });
  });

  it.each([
    ['an HTML page', 200, '<!DOCTYPE html><html>Suspended</html>', 'Failed to fetch M3U: the answer is not an M3U playlist'],
    ['an empty body', 200, '', 'Failed to fetch M3U: the answer is not an M3U playlist'],
    ['a status error', 404, 'nope', 'Failed to fetch M3U: 404 Not Found'],
  ])('fails on %s', async (_, status, body, message) => {
    serve(status, body, status === 404 ? 'Not Found' : 'OK');
    await expect(fetchAndParseM3U('http://p/x.m3u', 'S', 'UA')).rejects.toThrow(message);
  });

  it('keeps credentials out of a transport error', async () => {
    setShellFetchImplementation(async (url) => {
      throw new Error(`Could not connect to ${url}`);
    });
    const failure = fetchAndParseM3U('http://bob:hunter2@p.example/get.php?username=bob&password=hunter2', 'S', 'UA');
    await expect(failure).rejects.toThrow(/^Failed to fetch M3U: Could not connect to/);
    await expect(failure).rejects.not.toThrow(/hunter2|bob/);
  });
});
