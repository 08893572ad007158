// Settings kept per league as one JSON map in the library's `prefs` table.
// An older copy in local storage is taken over once and then removed.
import { create } from 'zustand';
import { db as libraryDb } from '../../library/index.js';

const browserStorage = () => (typeof window !== 'undefined' ? window.localStorage : null);

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

function parseMap(text) {
  try {
    const value = JSON.parse(text);
    return isObject(value) ? value : {};
  } catch {
    return {};
  }
}

/**
 * A store of per-league settings under the prefs row `prefsKey`.
 * `complete` (stored value or undefined) gives a league's full settings;
 * `isCustom` (full settings) tells whether they differ from the defaults.
 */
export function createLeagueConfigStore({
  prefsKey, legacyKey, complete, isCustom, db = libraryDb, storage = browserStorage(),
}) {
  let pending = null;

  function takeLegacy() {
    try {
      const legacy = parseMap(storage?.getItem(legacyKey) ?? 'null');
      storage?.removeItem(legacyKey);
      return legacy;
    } catch {
      return {};
    }
  }

  async function readStored() {
    const [row] = await db.query('SELECT value FROM prefs WHERE key = ?', [prefsKey]);
    const stored = row?.value ? parseMap(row.value) : {};
    const legacy = takeLegacy();
    if (Object.keys(stored).length > 0 || Object.keys(legacy).length === 0) return stored;
    await save(legacy);
    return legacy;
  }

  async function save(configs) {
    try {
      await db.execute('INSERT OR REPLACE INTO prefs (key, value) VALUES (?, ?)', [prefsKey, JSON.stringify(configs)]);
    } catch {
      // the settings still hold for this page
    }
  }

  return create((set, get) => ({
    configs: {},
    loaded: false,

    ensureLoaded() {
      if (get().loaded) return Promise.resolve();
      pending ??= readStored().then(
        (configs) => set({ configs, loaded: true }),
        () => set({ configs: {}, loaded: true }),
      );
      return pending;
    },

    getConfig: (league) => complete(get().configs[league]),

    setConfig(league, partial) {
      const given = Object.fromEntries(Object.entries(partial ?? {}).filter(([, value]) => value !== undefined));
      const configs = { ...get().configs, [league]: { ...get().getConfig(league), ...given } };
      set({ configs });
      return save(configs);
    },

    resetConfig(league) {
      const { [league]: _dropped, ...configs } = get().configs;
      set({ configs });
      return save(configs);
    },

    hasCustomConfig: (league) => isCustom(get().getConfig(league)),
  }));
}
