import { Store } from '../shell/store.js';

export const SETTINGS_FILE = '.settings.dat';

let storePromise = null;

/** The settings store file, opened on first use and kept; a failed open is retried next time. */
export function openSettingsFile() {
  if (!storePromise) {
    storePromise = Store.load(SETTINGS_FILE).catch((error) => {
      storePromise = null;
      throw error;
    });
  }
  return storePromise;
}

let tail = Promise.resolve();

/**
 * Runs `task` after every earlier write to the store file has finished. All
 * settings and source writes share this one chain, so two read-merge-write
 * cycles never lose each other's keys; a failed write does not stop the chain.
 */
export function enqueueWrite(task) {
  const run = tail.then(task);
  tail = run.catch(() => {});
  return run;
}

export async function readKey(key) {
  const store = await openSettingsFile();
  return store.get(key);
}

export async function writeKey(key, value) {
  const store = await openSettingsFile();
  await store.set(key, value);
  await store.save();
}
