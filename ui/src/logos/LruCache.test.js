// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { LruCache } from './LruCache.js';

describe('LruCache', () => {
  it('drops the least recently used entry when full; reading refreshes recency', () => {
    const cache = new LruCache(2);
    cache.set('a', 1).set('b', 2);
    expect(cache.get('a')).toBe(1);
    cache.set('c', 3);
    expect([...cache.keys()]).toEqual(['a', 'c']);
    cache.set('a', 10);
    expect(cache.size).toBe(2);
    expect(cache.get('a')).toBe(10);
  });

  it('expires an entry its age after it was set, however often it is read', () => {
    let now = 0;
    const cache = new LruCache(10, 1000, () => now);
    cache.set('a', 1);
    cache.set('b', 2);
    now = 900;
    expect(cache.get('a')).toBe(1);
    cache.set('b', 2); // setting again renews the age
    now = 1001;
    expect(cache.entries()).toEqual([['b', 2]]);
    expect(cache.size).toBe(2); // listing leaves expired entries in place
    expect(cache.has('a')).toBe(false);
    expect(cache.get('b')).toBe(2);
    expect(cache.size).toBe(1);
  });

  it('never expires without an age limit', () => {
    let now = 0;
    const cache = new LruCache(10, 0, () => now);
    cache.set('a', 1);
    now = 1e12;
    const seen = [];
    cache.forEach((value, key) => seen.push([key, value]));
    expect(seen).toEqual([['a', 1]]);
  });
});
