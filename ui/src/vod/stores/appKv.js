// The page's general key-value store over the library table `app_kv`, with
// a cache that lives as long as the page, and the binding of a memory store
// to one of its keys. Values that older versions kept in local storage move
// into the table the first time their key is read.
import { registerOnAppClose } from '../../platform/closeListener.js';

export const BIND_DEBOUNCE_MS = 250;

/** The array of a stored list in any of its shapes: an array, {field: array} or {state: {field: array}}. */
export function readListShape(value, field) {
  if (Array.isArray(value)) return value;
  if (value && typeof value === 'object') {
    if (Array.isArray(value[field])) return value[field];
    const inner = value.state;
    if (inner && typeof inner === 'object' && Array.isArray(inner[field])) return inner[field];
  }
  return null;
}

const browserStorage = () => (typeof window !== 'undefined' ? window.localStorage : null);

/**
 * options: `db` (the library: query, execute), `storage` (local storage),
 * `onAppClose(callback)` (the window-close hook), `debounceMs`.
 */
export function createAppKv({ db, storage = browserStorage(), onAppClose = registerOnAppClose, debounceMs = BIND_DEBOUNCE_MS }) {
  const cache = new Map();
  // What the table is known to hold: read from it, or written to it without an error.
  const inTable = new Map();
  let loading = null;
  // Per key, the last write queued: each write starts only after the one before it has ended.
  const tails = new Map();
  const bindings = new Set();
  let closeHookSet = false;

  const localValue = (key) => {
    try {
      return storage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  };

  // The whole table into the cache, once; a failed load is tried again by the next call.
  function loadTable() {
    loading ??= db.query('SELECT key, value FROM app_kv').then((rows) => {
      for (const row of rows) {
        if (!inTable.has(row.key)) inTable.set(row.key, row.value);
        if (!cache.has(row.key)) cache.set(row.key, row.value);
      }
    }).catch((error) => {
      loading = null;
      throw error;
    });
    return loading;
  }

  function writeRow(key, value) {
    const run = (tails.get(key) ?? Promise.resolve()).then(async () => {
      try {
        await db.execute('INSERT OR REPLACE INTO app_kv (key, value) VALUES (?, ?)', [key, value]);
        inTable.set(key, value);
        return true;
      } catch {
        return false;
      }
    });
    tails.set(key, run);
    run.then(() => {
      if (tails.get(key) === run) tails.delete(key);
    });
    return run;
  }

  /** Sets the cached value and writes the row; answers whether the row was written (a failure is not thrown). */
  function writeAppKv(key, value) {
    cache.set(key, value);
    return writeRow(key, value);
  }

  /**
   * Moves a value that local storage still holds for `key` into the table.
   * The local copy goes only once the table holds that value, so a failed
   * write loses nothing: the next start tries again.
   */
  async function migrateAppKvKey(key) {
    try {
      await loadTable();
    } catch {
      return false;
    }
    const legacy = localValue(key);
    if (legacy === null) return true;
    if (cache.has(key) && cache.get(key) !== inTable.get(key)) {
      // The page wrote a newer value since the table was read: that one stays, once it is stored.
      await tails.get(key);
      if (cache.get(key) !== inTable.get(key)) return false;
    } else if (inTable.get(key) !== legacy) {
      const written = await writeAppKv(key, legacy);
      if (!written) return false;
    }
    try {
      storage?.removeItem(key);
    } catch {
      // local storage refused; the table holds the value all the same
    }
    return true;
  }

  function readAppKvSync(key) {
    if (cache.has(key)) return cache.get(key);
    return localValue(key);
  }

  async function readAppKv(key) {
    await migrateAppKvKey(key);
    if (cache.has(key)) return cache.get(key);
    try {
      const rows = await db.query('SELECT value FROM app_kv WHERE key = ?', [key]);
      if (rows.length === 0) return null;
      inTable.set(key, rows[0].value);
      cache.set(key, rows[0].value);
      return rows[0].value;
    } catch {
      return null;
    }
  }

  function flushAll() {
    return Promise.all([...bindings].map((binding) => binding.flush()));
  }

  /**
   * Binds a memory store to `key`: the stored value is applied at once when
   * it can be read synchronously and again when the table answers (unless
   * the store changed in between); every change is written 250 ms after the
   * last one, and when the window closes.
   */
  function bindStoreToAppKv(key, parse, apply, serialise, getState, subscribe, validate) {
    let changedLocally = false;
    let applying = false;
    let lastWritten = null;
    let timer = null;

    const take = (text) => {
      if (text === null || text === undefined) return;
      let value;
      try {
        value = parse(text);
        if (validate) value = validate(value);
      } catch {
        return;
      }
      if (value === null || value === undefined) return;
      applying = true;
      try {
        apply(value);
      } finally {
        applying = false;
      }
    };

    const flush = () => {
      clearTimeout(timer);
      timer = null;
      let text;
      try {
        text = serialise(getState());
      } catch {
        return Promise.resolve(false);
      }
      if (typeof text !== 'string' || text === lastWritten) return tails.get(key) ?? Promise.resolve(true);
      lastWritten = text;
      return writeAppKv(key, text).then((written) => {
        // A failed write is tried again by the next flush, even of the same text.
        if (!written && lastWritten === text) lastWritten = null;
        return written;
      });
    };

    const binding = { flush };
    bindings.add(binding);
    if (!closeHookSet) {
      closeHookSet = true;
      onAppClose(() => flushAll());
    }

    take(readAppKvSync(key));
    subscribe(() => {
      if (applying) return;
      changedLocally = true;
      clearTimeout(timer);
      timer = setTimeout(flush, debounceMs);
    });

    const whenReady = readAppKv(key).then((text) => {
      if (changedLocally) return;
      take(text);
      // What the table holds now needs no write until the store changes.
      try {
        lastWritten = serialise(getState());
      } catch {
        lastWritten = null;
      }
    }, () => {});

    return { whenReady, flush };
  }

  return { readAppKvSync, readAppKv, writeAppKv, migrateAppKvKey, bindStoreToAppKv, flushAll };
}
