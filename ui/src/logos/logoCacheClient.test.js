import { describe, expect, it, vi } from 'vitest';
import { createLogoCacheClient, pruneWithSettings } from './logoCacheClient.js';

function deferred() {
  let resolve;
  const promise = new Promise((r) => { resolve = r; });
  return { promise, resolve };
}

describe('the page logo cache client', () => {
  it('shares one native request among concurrent callers and remembers the answer', async () => {
    const answer = deferred();
    const invoke = vi.fn(() => answer.promise);
    const client = createLogoCacheClient({ invoke, inShell: () => true });
    const calls = Array.from({ length: 10 }, () => client.resolveCachedLogo('http://p/a.png'));
    answer.resolve('data:image/png;base64,YWJj');
    expect(await Promise.all(calls)).toEqual(Array(10).fill('data:image/png;base64,YWJj'));
    expect(await client.resolveCachedLogo('http://p/a.png')).toBe('data:image/png;base64,YWJj');
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('get_cached_logo_path', { url: 'http://p/a.png' });
  });

  it('answers the URL itself without a call when caching is off, outside the shell or for no URL', async () => {
    const invoke = vi.fn();
    const inside = createLogoCacheClient({ invoke, inShell: () => true });
    const outside = createLogoCacheClient({ invoke, inShell: () => false });
    expect(await inside.resolveCachedLogo('http://p/a.png', false)).toBe('http://p/a.png');
    expect(await inside.resolveCachedLogo('')).toBe('');
    expect(await outside.resolveCachedLogo('http://p/a.png')).toBe('http://p/a.png');
    expect(invoke).not.toHaveBeenCalled();
  });

  it('keeps a refused or empty answer as the URL itself until the cache is cleared', async () => {
    const invoke = vi.fn(async (cmd, { url } = {}) => {
      if (cmd === 'clear_logo_cache') return null;
      if (url.includes('dead')) throw 'Failed to cache logo: Logo URL is marked dead in negative cache backoff window';
      return '';
    });
    const client = createLogoCacheClient({ invoke, inShell: () => true });
    expect(await client.resolveCachedLogo('http://p/dead.png')).toBe('http://p/dead.png');
    expect(await client.resolveCachedLogo('http://p/empty.png')).toBe('http://p/empty.png');
    expect(await client.resolveCachedLogo('http://p/dead.png')).toBe('http://p/dead.png');
    expect(invoke).toHaveBeenCalledTimes(2);

    expect(await client.requestLogoCacheClear()).toBe(true);
    await client.resolveCachedLogo('http://p/dead.png');
    expect(invoke.mock.calls.filter(([cmd]) => cmd === 'get_cached_logo_path')).toHaveLength(3);
  });

  it('keeps the data: URLs within the cap, dropping the least recently used', async () => {
    const body = (url) => `data:image/png;base64,${url.slice(-1).repeat(90)}`; // about 112 characters each
    const invoke = vi.fn(async (cmd, { url }) => (url.includes('dead') ? Promise.reject(new Error('no')) : body(url)));
    const client = createLogoCacheClient({ invoke, inShell: () => true, capBytes: 350 });
    for (const name of ['a', 'b', 'c']) await client.resolveCachedLogo(`http://p/${name}`);
    await client.resolveCachedLogo('http://p/dead');
    await client.resolveCachedLogo('http://p/a'); // a is now the most recent
    await client.resolveCachedLogo('http://p/d'); // b goes
    expect(client.memory()).toEqual({ entries: 3, bytes: 3 * body('x').length, failed: 1 });
    invoke.mockClear();
    await client.resolveCachedLogo('http://p/a');
    await client.resolveCachedLogo('http://p/dead');
    expect(invoke).not.toHaveBeenCalled();
    expect(await client.resolveCachedLogo('http://p/b')).toBe(body('b'));
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it('wraps statistics, prune and clear without ever rejecting', async () => {
    const failing = createLogoCacheClient({ invoke: vi.fn(async () => { throw 'boom'; }), inShell: () => true });
    expect(await failing.fetchLogoCacheStats(true, 250, 30)).toEqual({
      total_files: 0, total_bytes: 0, enabled: true, max_bytes: 262_144_000, ttl_days: 30,
    });
    expect(await failing.requestLogoCachePrune(1, 1)).toBe(false);
    expect(await failing.requestLogoCacheClear()).toBe(false);

    const invoke = vi.fn(async () => null);
    const client = createLogoCacheClient({ invoke, inShell: () => true });
    await client.fetchLogoCacheStats(false, 250, 7);
    expect(invoke).toHaveBeenCalledWith('get_logo_cache_stats', { enabled: false, maxBytes: 262_144_000, ttlDays: 7 });
    expect(await client.requestLogoCachePrune(0, 0)).toBe(true);
    expect(invoke).toHaveBeenLastCalledWith('prune_logo_cache', { maxBytes: 0, ttlDays: 0 });

    const outside = createLogoCacheClient({ invoke, inShell: () => false });
    expect(await outside.requestLogoCacheClear()).toBe(true);
    expect(await outside.requestLogoCachePrune(1, 1)).toBe(false);
  });

  it('prunes at start-up only with caching on, the limit in bytes', async () => {
    const prune = vi.fn(async () => true);
    await pruneWithSettings({ logoCacheEnabled: false, logoCacheMaxMb: 250 }, prune);
    await pruneWithSettings({ logoCacheEnabled: true, logoCacheMaxMb: 100 }, prune);
    await pruneWithSettings({ logoCacheEnabled: true, logoCacheMaxMb: 0, logoCacheTtlDays: 0 }, prune);
    expect(prune.mock.calls).toEqual([[104_857_600, 30], [0, 0]]);
  });
});
