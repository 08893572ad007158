// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatBitrate, formatFileSize, mediaInfoFromProvider, probeRemoteFileSize } from './mediaInfo.js';

describe('mediaInfoFromProvider', () => {
  it.each([
    ['hevc video and eac3 5.1 from an object',
      [{ video: { width: 3840, height: 1600, codec_name: 'hevc' }, audio: { codec_name: 'eac3', channels: 6 } }],
      { resolution: '3840×1600', qualityLabel: '4K', videoCodec: 'HEVC', audioCodec: 'E-AC-3', audioChannels: '5.1' }],
    ['JSON text, a video list and a channel layout',
      [JSON.stringify({ video: [{ width: 1280, height: 720, codec_name: 'AVC-1' }], audio: { codec_name: 'dts-hd ma', channel_layout: '7.1(wide)' } })],
      { qualityLabel: '720p', videoCodec: 'H.264', audioCodec: 'DTS-HD', audioChannels: '7.1' }],
    ['unknown codecs are upper-cased, stereo from 2ch',
      [{ video: { width: 720, height: 576, codec_name: 'theora' }, audio: { codec_name: 'pcm', channel_layout: '2ch' } }],
      { qualityLabel: 'SD', videoCodec: 'THEORA', audioCodec: 'PCM', audioChannels: 'Stereo' }],
    ['size keys in order, the first positive wins',
      [{ size: '0', filesize: 'abc', file_size: '2147483648' }],
      { fileSizeBytes: 2147483648, fileSize: '2.00 GB' }],
    ['container from the address without query',
      [null, '', 0, 'http://h/movie/u/p/12.MKV?token=1#x'], { container: 'MKV' }],
    ['the given extension wins over the address', [{}, '.mp4', 0, 'http://h/a.mkv'], { container: 'MP4' }],
    ['"[object" text counts as no info, title words fill quality and codec',
      ['[object Object]', '', 0, '', 'Film 2160p H.265 x'], { qualityLabel: '4K', videoCodec: 'HEVC', resolution: '' }],
    ['title words: fhd and xvid', [null, '', 0, '', 'Old.Film.FHD.XviD'], { qualityLabel: '1080p', videoCodec: 'MPEG-4' }],
    ['title words must be whole: "shd" is not hd', [null, '', 0, '', 'shdx film'], { qualityLabel: '', videoCodec: '' }],
    ['bit rate from the top level', [{ bitrate: 4500 }], { videoBitrate: '4.5 Mbps' }],
  ])('%s', (_name, args, expected) => {
    expect(mediaInfoFromProvider(...args)).toMatchObject(expected);
  });

  it.each([
    [800, '800 kbps'], [1000, '1 Mbps'], [8250000, '8.3 Mbps'], [150000, '150 kbps'], [0, ''],
  ])('bit rate %s -> %s', (value, text) => expect(formatBitrate(value)).toBe(text));

  it.each([
    [1536, '2 KB'], [5 * 1024 * 1024 + 1, '5 MB'], [1.5 * 1024 ** 3, '1.50 GB'], [0, ''],
  ])('size %s -> %s', (value, text) => expect(formatFileSize(value)).toBe(text));
});

function answer(status, headers = {}) {
  return { ok: status >= 200 && status < 300, status, headers: new Headers(headers), body: null };
}

describe('probeRemoteFileSize', () => {
  afterEach(() => vi.useRealTimers());
  const resolve = async (_source, url) => ({ url: `${url}?resolved`, userAgent: 'UA/1' });

  function probe(replies) {
    const calls = [];
    const fetch = vi.fn(async (url, options) => {
      calls.push({ url, method: options.method, range: options.headers.Range, agent: options.headers['User-Agent'] });
      const reply = replies.shift();
      return typeof reply === 'function' ? reply(options) : reply;
    });
    return { calls, run: (timeout) => probeRemoteFileSize('s1', 'http://h/m.mkv', timeout, { fetch, resolve }) };
  }

  it('takes HEAD content-length with the resolved address and agent', async () => {
    const { calls, run } = probe([answer(200, { 'content-length': '1234' })]);
    expect(await run()).toBe(1234);
    expect(calls).toEqual([{ url: 'http://h/m.mkv?resolved', method: 'HEAD', range: undefined, agent: 'UA/1' }]);
  });

  it.each([
    ['a refused HEAD falls back to the ranged GET total', [answer(405), answer(206, { 'content-range': 'bytes 0-0/987654' })], 987654],
    ['a 200 to the ranged GET gives its content-length', [answer(403), answer(200, { 'content-length': '555' })], 555],
    ['a 206 without a range total gives nothing', [answer(405), answer(206, { 'content-length': '1' })], 0],
  ])('%s', async (_name, replies, size) => {
    const { calls, run } = probe(replies);
    expect(await run()).toBe(size);
    expect(calls[1]).toMatchObject({ method: 'GET', range: 'bytes=0-0' });
  });

  it('a held answer ends at the time-out without size and asks nothing more', async () => {
    vi.useFakeTimers();
    const held = (options) => new Promise((_ok, fail) => options.signal.addEventListener('abort', () => {
      const error = new Error('aborted');
      error.name = 'AbortError';
      fail(error);
    }));
    const { calls, run } = probe([held]);
    let size = null;
    run(6000).then((value) => { size = value; });
    await vi.advanceTimersByTimeAsync(5999);
    expect(size).toBe(null);
    await vi.advanceTimersByTimeAsync(1);
    expect(size).toBe(0);
    expect(calls).toHaveLength(1);
  });
});
