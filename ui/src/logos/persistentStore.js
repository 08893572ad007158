// A JSON object in local storage, loaded on first use and written back
// 2,000 ms after the first change that needs it (later changes ride along).

export const STORE_MAX_ENTRIES = 10_000;
export const STORE_SAVE_DELAY_MS = 2_000;

const isQuotaError = (error) => error?.name === 'QuotaExceededError' || error?.code === 22 || error?.code === 1014;

const dropFirstQuarter = (object) => {
  const keys = Object.keys(object);
  for (const key of keys.slice(0, Math.floor(keys.length / 4))) delete object[key];
};

export function createPersistentStore(key, {
  normalise = (object) => object, storage = () => globalThis.localStorage, maxEntries = STORE_MAX_ENTRIES,
  saveDelay = STORE_SAVE_DELAY_MS,
} = {}) {
  let object = null;
  let timer = null;

  const load = () => {
    if (object) return object;
    try {
      const parsed = JSON.parse(storage()?.getItem(key) ?? 'null');
      object = parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? normalise(parsed) : {};
    } catch {
      object = {};
    }
    return object;
  };

  const write = () => storage()?.setItem(key, JSON.stringify(object));

  const save = () => {
    timer = null;
    if (!object) return;
    try {
      write();
    } catch (error) {
      if (!isQuotaError(error)) return;
      // A full storage keeps nothing of this store: make room once and try again.
      dropFirstQuarter(object);
      try {
        write();
      } catch {
        // kept in memory only until the next change
      }
    }
  };

  return {
    get: (entryKey) => (Object.hasOwn(load(), entryKey) ? load()[entryKey] : undefined),
    has: (entryKey) => Object.hasOwn(load(), entryKey),
    set(entryKey, value) {
      const current = load();
      if (!Object.hasOwn(current, entryKey) && Object.keys(current).length >= maxEntries) dropFirstQuarter(current);
      current[entryKey] = value;
      if (!timer) timer = setTimeout(save, saveDelay);
    },
    size: () => Object.keys(load()).length,
    clear() {
      object = {};
      if (timer) clearTimeout(timer);
      timer = null;
      try {
        storage()?.removeItem(key);
      } catch {
        // nothing stored to remove
      }
    },
    /** Forgets the loaded object so the next use reads storage again (a new page load). */
    reload() {
      object = null;
    },
  };
}
