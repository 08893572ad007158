// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { csvCell } from './csv.js';
import { m3uEntry, m3uEntryWriter, m3uHeader } from './m3u.js';

describe('M3U entries', () => {
  it('keeps every value on its line and inside its quotes', () => {
    const lines = m3uEntry({
      attributes: [['tvg-id', 'a"b'], ['tvg-chno', 0], ['tvg-logo', null], ['group-title', 'News\r\n#EXTINF:-1,Evil']],
      title: 'One, "Two"\nhttp://evil',
      userAgent: 'UA\r\nhttp://x',
      url: 'http://host/1.ts\n',
    });
    expect(lines).toEqual([
      `#EXTINF:-1 tvg-id="a'b" tvg-chno="0" group-title="News#EXTINF:-1,Evil",One, "Two"http://evil`,
      '#EXTVLCOPT:http-user-agent=UAhttp://x',
      'http://host/1.ts',
    ]);
    expect(lines.join('\n').split('\n')).toHaveLength(3);
  });

  it('writes many entries as m3uEntry writes each', () => {
    const names = ['tvg-id', 'tvg-logo', 'group-title'];
    const cases = [[['a"b', null, 'News\r\nX'], 'One, "Two"\nhttp://evil', 'http://h/1\n'], [['', '', 'G'], 'T', 'u']];
    for (const keepEmpty of [false, true]) {
      const write = m3uEntryWriter(names, { keepEmpty });
      for (const [values, title, url] of cases) {
        const lines = [];
        write(values, title, url, (...parts) => lines.push(...parts));
        expect(lines).toEqual(m3uEntry({ attributes: names.map((name, i) => [name, values[i]]), title, url, keepEmpty }));
      }
    }
  });

  it('writes empty attributes only when asked to', () => {
    const attributes = [['tvg-id', ''], ['tvg-logo', null], ['group-title', 'G']];
    expect(m3uEntry({ attributes, title: 'T', url: 'u' })[0]).toBe('#EXTINF:-1 group-title="G",T');
    expect(m3uEntry({ attributes, title: 'T', url: 'u', keepEmpty: true })[0]).toBe('#EXTINF:-1 tvg-id="" group-title="G",T');
  });

  it('writes a bare header without attributes', () => {
    expect(m3uHeader()).toBe('#EXTM3U');
    expect(m3uHeader([['x-tvg-url', 'http://g/"x"']])).toBe(`#EXTM3U x-tvg-url="http://g/'x'"`);
  });
});

describe('CSV cells', () => {
  it.each([
    ['=HYPERLINK("x")', {}, `"'=HYPERLINK(""x"")"`],
    ['+1', {}, "'+1"],
    ['-2', {}, "'-2"],
    ['@SUM(A1)', {}, "'@SUM(A1)"],
    ['\tx', {}, "'\tx"],
    ['\rx', {}, `"'\rx"`],
    ['Say "hi"', { quote: true }, '"Say ""hi"""'],
    ['a,b', {}, '"a,b"'],
    [null, {}, ''],
    [null, { quote: true }, '""'],
    [1080, {}, '1080'],
  ])('%j', (value, options, expected) => {
    expect(csvCell(value, options)).toBe(expected);
  });
});
