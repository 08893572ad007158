import { beforeEach, describe, expect, it } from 'vitest';
import { setInvokeImplementation } from '../shell/core.js';
import { Bridge } from '../platform/index.js';
import { castLoad, followCastStatus } from './castLoad.js';

let calls;
let loadFailure;
beforeEach(() => {
  calls = [];
  loadFailure = null;
  Bridge.setIsCasting(false);
  setInvokeImplementation(async (cmd, args) => {
    calls.push([cmd, args]);
    if (cmd === 'cast_load_media' && loadFailure) throw loadFailure;
    if (cmd === 'cast_resolve_url') return args.url;
    return null;
  });
});

describe('castLoad', () => {
  it('names the stream, switches to casting and loads the playlist form of a TS stream', async () => {
    await castLoad({ url: 'http://127.0.0.1:9/live/u/p/7.ts', title: 'News', subtitle: 'Live TV', userAgent: 'UA' });
    expect(Bridge.getIsCasting()).toBe(true);
    expect(calls.filter(([cmd]) => cmd.startsWith('cast_'))).toEqual([
      ['cast_stop', {}],
      ['cast_resolve_url', { url: 'http://127.0.0.1:9/live/u/p/7.m3u8', userAgent: 'UA' }],
      ['cast_load_media', {
        url: 'http://127.0.0.1:9/live/u/p/7.m3u8', title: 'News', subtitle: 'Live TV', mimeType: 'application/x-mpegURL',
      }],
    ]);
  });

  it.each([
    ['the device refuses', 'http://127.0.0.1:9/a.m3u8', 'Failed to load media: LOAD_FAILED', 'Failed to load media: LOAD_FAILED'],
    ['a local file', 'file:///films/a.mkv', null, 'Local files cannot be cast. Only remote streams are supported.'],
  ])('rejects with the load\'s own text when %s', async (_name, url, failure, text) => {
    loadFailure = failure;
    await expect(castLoad({ url, title: 'A' })).rejects.toThrow(text);
  });
});

describe('followCastStatus', () => {
  it.each([
    [{ connected: true, deviceName: 'TV' }, true],
    [{ connected: false, deviceName: '' }, false],
    [null, false],
  ])('%j casts: %s', (payload, casting) => {
    Bridge.setIsCasting(!casting);
    followCastStatus(payload);
    expect(Bridge.getIsCasting()).toBe(casting);
  });
});
