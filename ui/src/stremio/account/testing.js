// Test set-up for the account: the stores over a migrated library on sql.js,
// the account fake served in process, a vault and a local storage in memory,
// and an addon list that answers metas from a table.
import { ACCOUNT, createStremioAccountServer } from '../../../../tests/fakes/stremio_account.mjs';
import { fetchFrom } from '../../test/fakeShellFetch.js';
import { openLibrary } from '../../test/libraryHarness.js';
import { createLibraryAccess } from '../../library/access/index.js';
import { createAppKv } from '../../vod/stores/appKv.js';
import { createStremioAccount } from './account.js';
import { createStremioApi } from './client.js';
import { MemoryStorage } from '../../test/memoryStorage.js';

export { ACCOUNT };
export const START = Date.UTC(2024, 4, 1, 18);

export { MemoryStorage };

export function memoryVault(entries = {}) {
  const stored = new Map(Object.entries(entries));
  return {
    stored,
    async get(key) {
      return stored.get(key) ?? null;
    },
    async put(key, value) {
      if (value === null) stored.delete(key);
      else stored.set(key, value);
      return true;
    },
  };
}

/** An installed addon with one catalog of each type it names. */
export const addon = (id, types = ['movie', 'series']) => ({
  id,
  baseUrl: `http://127.0.0.1:9/${id}`,
  manifest: { id, name: id, resources: ['catalog', 'meta'], types, catalogs: types.map((type) => ({ type, id: 'top', name: 'Top' })) },
  installedAt: 1,
});

/** The addon store as the account sees it, over a list; `metas` answers fetchMeta by id. */
export function addonList(installed = [], metas = {}) {
  const link = {
    installed: [...installed],
    metaRequests: [],
    positionsSynced: 0,
    mergeAddons(entries) {
      for (const entry of entries) {
        const baseUrl = entry.transportUrl.replace(/\/manifest\.json$/i, '');
        if (link.installed.some((known) => known.baseUrl === baseUrl || known.id === entry.manifest.id)) continue;
        link.installed.push({ id: entry.manifest.id, baseUrl, manifest: entry.manifest, installedAt: START });
      }
    },
    accountEntries: () => link.installed.map((entry) => ({ transportUrl: `${entry.baseUrl}/manifest.json`, manifest: entry.manifest })),
    markPositionsSynced() {
      link.positionsSynced += 1;
    },
    enabledAddons: () => link.installed.filter((entry) => entry.enabled !== false),
    async fetchMeta(addons, type, id) {
      link.metaRequests.push({ addon: addons[0]?.id, type, id });
      return metas[id] ?? null;
    },
  };
  return link;
}

const t = (key, options) => (key.endsWith('episodeTitle') ? `Episode ${options.number}` : key.split('.').pop());

/**
 * The account over a fresh library and the fake. `fakeOptions` for the fake,
 * `vault`, `storage` and `addons` replace the memory ones; `clock.now` is the time.
 */
export async function openAccount({ fakeOptions, vault = memoryVault(), storage = new MemoryStorage(), addons = addonList(), sql } = {}) {
  const { db, file } = await openLibrary();
  if (sql) file.sqlDb.exec(sql);
  const clock = { now: START };
  const now = () => clock.now;
  const history = createLibraryAccess(db, { now });
  const kv = createAppKv({ db, storage, onAppClose: () => {}, debounceMs: 0 });
  const fake = createStremioAccountServer(fakeOptions);
  const { fetch, calls } = fetchFrom(fake);
  const api = createStremioApi({ fetch, base: () => 'http://127.0.0.1:9' });
  const account = createStremioAccount({
    api, vault, storage, bindStoreToAppKv: kv.bindStoreToAppKv, history, addons, now, t, mapError: (text) => text,
  });
  await account.ready;
  return { ...account, db, file, fake, calls, vault, storage, addons, clock, kv, history };
}

/** Signs in with the fake's account and waits for the first sync. */
export async function signIn(setup) {
  await setup.useStremioAuthStore.getState().login(ACCOUNT.email, ACCOUNT.password);
  await setup.useStremioAuthStore.getState().syncNow();
}

/** Puts a signed-in key in place without a login call (the store as a start finds it). */
export function signedIn(setup, members = {}) {
  const authKey = setup.fake.openSession();
  setup.useStremioAuthStore.setState({ authKey, ...members });
  return authKey;
}

export const rows = (file, sql) => file.run(sql);
