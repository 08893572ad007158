import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';

const browserStorage = () => (typeof window !== 'undefined' ? window.localStorage : null);

/**
 * A store kept in local storage under `key` as {"state": the persisted
 * fields, "version": 0}; every change writes through at once. `pick` names
 * the persisted fields; `storage` (a Storage) replaces local storage.
 */
export function persistedStore(key, pick, build, storage = browserStorage()) {
  return create(persist(build, {
    name: key,
    version: 0,
    storage: createJSONStorage(() => storage),
    partialize: (state) => Object.fromEntries(pick.map((field) => [field, state[field]])),
  }));
}
