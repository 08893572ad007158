import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createShellLoader } from './hlsLoader.js';

const policy = { maxTimeToFirstByteMs: 1000, maxLoadTimeMs: 5000 };
const callbacks = () => ({ onSuccess: vi.fn(), onError: vi.fn(), onTimeout: vi.fn() });

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the shell loader for hls.js', () => {
  it('answers a segment as bytes, with a range asked for as a Range header', async () => {
    const fetch = vi.fn(async () => ({ ok: true, status: 200, url: 'http://h/s.ts', arrayBuffer: async () => new ArrayBuffer(4) }));
    const Loader = createShellLoader(fetch);
    const cb = callbacks();
    new Loader().load({ url: 'http://h/s.ts', responseType: 'arraybuffer', rangeStart: 10, rangeEnd: 20 }, { loadPolicy: policy }, cb);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch.mock.calls[0][1].headers).toEqual({ Range: 'bytes=10-19' });
    expect(cb.onSuccess.mock.calls[0][0]).toMatchObject({ url: 'http://h/s.ts', code: 200 });
    expect(cb.onSuccess.mock.calls[0][0].data.byteLength).toBe(4);
    expect(cb.onSuccess.mock.calls[0][1].loaded).toBe(4);
  });

  it.each([
    ['no answer within the first-byte limit', () => new Promise(() => {}), 1000],
    ['a body that never ends within the load limit', async () => ({ ok: true, status: 200, text: () => new Promise(() => {}) }), 5000],
  ])('times out on %s, once', async (_name, answer, limit) => {
    const Loader = createShellLoader(vi.fn(answer));
    const cb = callbacks();
    new Loader().load({ url: 'http://h/index.m3u8', responseType: 'text' }, { loadPolicy: policy }, cb);
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(cb.onTimeout).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(cb.onTimeout).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(cb.onTimeout).toHaveBeenCalledTimes(1);
    expect(cb.onSuccess).not.toHaveBeenCalled();
  });

  it('reports a refused answer with its status, and nothing after an abort', async () => {
    const Loader = createShellLoader(vi.fn(async () => ({ ok: false, status: 404, statusText: 'Not Found' })));
    const cb = callbacks();
    new Loader().load({ url: 'http://h/x.m3u8', responseType: 'text' }, { loadPolicy: policy }, cb);
    await vi.advanceTimersByTimeAsync(0);
    expect(cb.onError.mock.calls[0][0]).toEqual({ code: 404, text: 'Not Found' });
    const aborted = callbacks();
    const loader = new Loader();
    loader.load({ url: 'http://h/y.m3u8', responseType: 'text' }, { loadPolicy: policy }, aborted);
    loader.abort();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(loader.stats.aborted).toBe(true);
    expect(Object.values(aborted).every((fn) => fn.mock.calls.length === 0)).toBe(true);
  });
});
