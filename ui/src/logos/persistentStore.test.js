// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPersistentStore } from './persistentStore.js';

function memoryStorage({ quota = Infinity } = {}) {
  const items = new Map();
  return {
    items,
    getItem: (key) => (items.has(key) ? items.get(key) : null),
    setItem: vi.fn((key, value) => {
      if (value.length > quota) throw Object.assign(new Error('full'), { name: 'QuotaExceededError' });
      items.set(key, value);
    }),
    removeItem: (key) => items.delete(key),
  };
}

describe('a logo analysis store in local storage', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('loads once, writes 2 s after the first change and carries later changes along', () => {
    const storage = memoryStorage();
    storage.items.set('k', JSON.stringify({ old: 1 }));
    const store = createPersistentStore('k', { storage: () => storage });
    expect(store.get('old')).toBe(1);
    store.set('a', 1);
    vi.advanceTimersByTime(1999);
    store.set('b', null);
    expect(storage.setItem).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(storage.setItem).toHaveBeenCalledTimes(1);
    expect(JSON.parse(storage.items.get('k'))).toEqual({ old: 1, a: 1, b: null });
    expect(store.has('b')).toBe(true);
  });

  it('drops the first quarter of its keys when it holds 10,000', () => {
    const storage = memoryStorage();
    storage.items.set('k', JSON.stringify(Object.fromEntries(Array.from({ length: 10_000 }, (_, i) => [`u${i}`, i]))));
    const store = createPersistentStore('k', { storage: () => storage });
    store.set('new', 1);
    expect(store.size()).toBe(7_501);
    expect(store.has('u2499')).toBe(false);
    expect(store.has('u2500')).toBe(true);
    expect(store.has('new')).toBe(true);
  });

  it('after a refused save for quota, drops the oldest quarter and tries once more', () => {
    const entries = Object.fromEntries(Array.from({ length: 8 }, (_, i) => [`u${i}`, 'x'.repeat(10)]));
    const storage = memoryStorage({ quota: JSON.stringify(entries).length - 1 });
    const store = createPersistentStore('k', { storage: () => storage });
    for (const [key, value] of Object.entries(entries)) store.set(key, value);
    vi.advanceTimersByTime(2000);
    expect(storage.setItem).toHaveBeenCalledTimes(2);
    expect(Object.keys(JSON.parse(storage.items.get('k')))).toEqual(['u2', 'u3', 'u4', 'u5', 'u6', 'u7']);
  });

  it('reads malformed text as empty and clears both memory and storage', () => {
    const storage = memoryStorage();
    storage.items.set('k', '{not json');
    const store = createPersistentStore('k', { storage: () => storage });
    expect(store.size()).toBe(0);
    store.set('a', 1);
    store.clear();
    vi.advanceTimersByTime(5000);
    expect(storage.items.has('k')).toBe(false);
    expect(store.size()).toBe(0);
  });
});
