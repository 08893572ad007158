import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import { openLibrary } from '../../test/libraryHarness.js';
import { BIND_DEBOUNCE_MS, createAppKv, readListShape } from './appKv.js';

const KEY = 'stremio-library';
const LEGACY = '{"state":{"items":[{"id":"tt1"}]},"version":0}';

const tableValue = async (db, key = KEY) => (await db.query('SELECT value FROM app_kv WHERE key = ?', [key]))[0]?.value ?? null;

// A library whose writes fail (reads still work): what a full or locked file does.
const failingWrites = (db) => ({ query: (...args) => db.query(...args), execute: async () => { throw new Error('disk I/O error'); } });

beforeEach(() => window.localStorage.clear());

describe('moving local-storage values into the table', () => {
  it('moves a legacy value on first read and removes the local copy', async () => {
    const { db } = await openLibrary();
    window.localStorage.setItem(KEY, LEGACY);
    const kv = createAppKv({ db, onAppClose: () => {} });
    expect(kv.readAppKvSync(KEY)).toBe(LEGACY);
    expect(await kv.readAppKv(KEY)).toBe(LEGACY);
    expect(await tableValue(db)).toBe(LEGACY);
    expect(window.localStorage.getItem(KEY)).toBeNull();
  });

  it('keeps the local copy when the table write fails, and moves it at the next start', async () => {
    const { db } = await openLibrary();
    window.localStorage.setItem(KEY, LEGACY);
    const failing = createAppKv({ db: failingWrites(db), onAppClose: () => {} });
    expect(await failing.readAppKv(KEY)).toBe(LEGACY);
    expect(await failing.migrateAppKvKey(KEY)).toBe(false);
    expect(window.localStorage.getItem(KEY)).toBe(LEGACY);
    expect(await tableValue(db)).toBeNull();

    const next = createAppKv({ db, onAppClose: () => {} });
    expect(await next.migrateAppKvKey(KEY)).toBe(true);
    expect([await tableValue(db), window.localStorage.getItem(KEY)]).toEqual([LEGACY, null]);
  });

  it('keeps the local copy while the table cannot be read, and tries the read again', async () => {
    const { db } = await openLibrary();
    window.localStorage.setItem(KEY, LEGACY);
    const query = vi.fn().mockRejectedValueOnce(new Error('busy')).mockImplementation((...args) => db.query(...args));
    const kv = createAppKv({ db: { query, execute: (...args) => db.execute(...args) }, onAppClose: () => {} });
    expect(await kv.migrateAppKvKey(KEY)).toBe(false);
    expect(window.localStorage.getItem(KEY)).toBe(LEGACY);
    expect(await kv.migrateAppKvKey(KEY)).toBe(true);
    expect(await tableValue(db)).toBe(LEGACY);
  });
});

// A store of one list, bound to KEY.
function bound(kv, validate) {
  const store = create(() => ({ items: [] }));
  const binding = kv.bindStoreToAppKv(
    KEY,
    (text) => readListShape(JSON.parse(text), 'items'),
    (items) => store.setState({ items }),
    (state) => JSON.stringify({ items: state.items }),
    store.getState,
    store.subscribe,
    validate,
  );
  return { store, ...binding };
}

describe('a store bound to a key', () => {
  afterEach(() => vi.useRealTimers());

  it('starts from the legacy value, writes 250 ms after the last change, and skips a write of the same text', async () => {
    const { db } = await openLibrary();
    window.localStorage.setItem(KEY, LEGACY);
    const execute = vi.fn((...args) => db.execute(...args));
    const kv = createAppKv({ db: { query: (...args) => db.query(...args), execute }, onAppClose: () => {} });
    const { store, whenReady, flush } = bound(kv);
    expect(store.getState().items).toEqual([{ id: 'tt1' }]);
    await whenReady;
    const writes = () => execute.mock.calls.filter(([sql]) => sql.includes('app_kv')).length;
    const migrated = writes();

    vi.useFakeTimers();
    store.setState({ items: [{ id: 'tt2' }] });
    vi.advanceTimersByTime(BIND_DEBOUNCE_MS - 1);
    store.setState({ items: [{ id: 'tt3' }] });
    vi.advanceTimersByTime(BIND_DEBOUNCE_MS - 1);
    expect(writes()).toBe(migrated);
    vi.advanceTimersByTime(1);
    vi.useRealTimers();
    await vi.waitFor(async () => expect(await tableValue(db)).toBe('{"items":[{"id":"tt3"}]}'));
    store.setState({ items: [{ id: 'tt3' }] });
    await flush();
    expect(writes()).toBe(migrated + 1);
  });

  it('ignores a stored value that does not parse or that the validation rejects', async () => {
    const { db } = await openLibrary();
    await db.execute('INSERT INTO app_kv (key, value) VALUES (?, ?)', [KEY, '{"items":[{"id":"bad"}]}']);
    window.localStorage.setItem(KEY, 'not json');
    const kv = createAppKv({ db, onAppClose: () => {} });
    const { store, whenReady } = bound(kv, (items) => (items.every((item) => item.id !== 'bad') ? items : null));
    await whenReady;
    expect(store.getState().items).toEqual([]);
  });

  it('never lets an older state land after a newer one', async () => {
    const written = [];
    const pending = [];
    const db = {
      query: async () => [],
      execute: (_sql, [, value]) => new Promise((resolve) => {
        pending.push(() => {
          written.push(value);
          resolve();
        });
      }),
    };
    const kv = createAppKv({ db, onAppClose: () => {} });
    const { store, whenReady, flush } = bound(kv);
    await whenReady;
    store.setState({ items: ['old'] });
    const first = flush();
    store.setState({ items: ['new'] });
    const second = flush();
    await Promise.resolve();
    // The newer write waits for the older one instead of racing it.
    expect(pending).toHaveLength(1);
    pending.shift()();
    await first;
    await vi.waitFor(() => expect(pending).toHaveLength(1));
    pending.shift()();
    await second;
    expect(written).toEqual(['{"items":["old"]}', '{"items":["new"]}']);
  });

  it('flushes every bound store from the one window-close hook', async () => {
    const { db } = await openLibrary();
    const onAppClose = vi.fn();
    const kv = createAppKv({ db, onAppClose });
    const one = bound(kv);
    await one.whenReady;
    one.store.setState({ items: ['closing'] });
    expect(onAppClose).toHaveBeenCalledTimes(1);
    await onAppClose.mock.calls[0][0]();
    expect(await tableValue(db)).toBe('{"items":["closing"]}');
  });
});

describe('stored list shapes', () => {
  it.each([
    ['an array', [1, 2], [1, 2]],
    ['an object with the field', { items: [1] }, [1]],
    ['a persisted store', { state: { items: [2] }, version: 0 }, [2]],
    ['anything else', { state: { other: [] } }, null],
    ['nothing', null, null],
  ])('%s', (_name, value, expected) => {
    expect(readListShape(value, 'items')).toEqual(expected);
  });
});
