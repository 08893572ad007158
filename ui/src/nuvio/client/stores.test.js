import { describe, expect, it, vi } from 'vitest';
import { createNuvioAuthStore, freeProfileIndex, VAULT_KEYS, withoutSecrets } from './authStore.js';
import { createNuvioAddonStore } from './profileStores.js';

function memoryStorage(entries = {}) {
  const map = new Map(Object.entries(entries));
  return {
    get length() { return map.size; },
    key: (i) => [...map.keys()][i] ?? null,
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem: (key, value) => map.set(key, String(value)),
    removeItem: (key) => map.delete(key),
    map,
  };
}

function memoryVault(values = {}) {
  const map = new Map(Object.entries(values));
  return { map, get: async (key) => map.get(key) ?? null, put: async (key, value) => { if (value === null) map.delete(key); else map.set(key, value); return true; } };
}

const PROFILES = [
  { profile_index: 4, name: 'Kids', avatar_color_hex: '#00ff7f', pin_enabled: false },
  { profile_index: 1, name: 'Main', avatar_color_hex: '#00d4ff', pin_enabled: false },
  { profile_index: 2, name: 'Locked', avatar_color_hex: '#ff007f', pin_enabled: true, uses_primary_addons: true },
];

const SECRET_BLOB = {
  version: 3,
  features: {
    tmdb_settings: { enabled: true, apiKey: 'tmdb-secret', language: 'en' },
    debrid_settings: { enabled: true, providerApiKeys: { torbox: 'tb-secret' } },
  },
};

function fakeApi(overrides = {}) {
  return {
    signIn: vi.fn(async () => ({ access_token: 'a1', refresh_token: 'r1', user: { id: 'u1', email: 'v@x.test', extra: 1 } })),
    signOut: vi.fn(async () => ({})),
    pullProfiles: vi.fn(async () => PROFILES.map((profile) => ({ ...profile }))),
    pushProfiles: vi.fn(async () => ({})),
    deleteProfile: vi.fn(async () => ({})),
    verifyPin: vi.fn(async (_token, _index, pin) => ({ unlocked: pin === '1234', message: pin === '1234' ? null : null })),
    pullSettings: vi.fn(async () => SECRET_BLOB),
    pullHomeLayout: vi.fn(async () => ({ items: [] })),
    pullCollections: vi.fn(async () => [{ id: 'c1' }]),
    pullPlugins: vi.fn(async () => [{ url: 'https://repo.test/manifest.json' }]),
    pushSettings: vi.fn(async () => ({})),
    ...overrides,
  };
}

function makeAuth({ api = fakeApi(), vault = memoryVault(), storage = memoryStorage(), now = () => 0 } = {}) {
  const links = {
    addons: { pullAddons: vi.fn(async () => {}), clearStore: vi.fn() },
    collections: { setCollections: vi.fn() },
    plugins: { setPlugins: vi.fn(async () => {}) },
  };
  const client = { clearCache: vi.fn() };
  const setTmdbApiKey = vi.fn();
  const { store, ready, tokens } = createNuvioAuthStore({
    api, client, vault, storage, links: () => links, setTmdbApiKey, now, t: (key) => key,
  });
  return { store, ready, tokens, api, vault, storage, links, client, setTmdbApiKey };
}

describe('Nuvio profiles', () => {
  it.each([
    [[1, 2, 4], 3], [[], 1], [[2, 3], 1], [[1, 2, 3, 4], 1],
  ])('with profiles %j a new profile gets index %i', (indexes, expected) => {
    expect(freeProfileIndex(indexes.map((profile_index) => ({ profile_index })))).toBe(expected);
  });

  it('creates profile 3 beside 1, 2 and 4 with the seven fields of each profile', async () => {
    const auth = makeAuth();
    await auth.store.getState().login('v@x.test', 'pw');
    await auth.store.getState().createProfile('New', '#ffaa00');
    const [, list] = auth.api.pushProfiles.mock.calls[0];
    expect(list.map((profile) => profile.profile_index)).toEqual([1, 2, 4, 3]);
    expect(list[3]).toEqual({
      profile_index: 3, name: 'New', avatar_color_hex: '#ffaa00', uses_primary_addons: false, uses_primary_plugins: false,
      avatar_id: null, avatar_url: null,
    });
    expect(Object.keys(list[0])).toHaveLength(7);
    expect(auth.api.pullProfiles).toHaveBeenCalledTimes(2);
  });

  it('refuses a PIN profile without a PIN and changes nothing; a wrong PIN fails; the right one selects and syncs', async () => {
    const auth = makeAuth();
    await auth.store.getState().login('v@x.test', 'pw');
    expect(auth.store.getState().profiles.map((profile) => profile.profile_index)).toEqual([1, 2, 4]);
    expect(await auth.store.getState().selectProfile(2)).toBe(false);
    expect(await auth.store.getState().selectProfile(3)).toBe(false);
    expect(auth.store.getState().activeProfile).toBeNull();
    expect(auth.api.verifyPin).not.toHaveBeenCalled();

    await expect(auth.store.getState().selectProfile(2, '0000')).rejects.toThrow('nuvio:profiles.incorrectPin');
    expect(auth.store.getState().activeProfile).toBeNull();

    expect(await auth.store.getState().selectProfile(2, '1234')).toBe(true);
    await auth.store.getState().syncNow();
    expect(auth.store.getState().activeProfile.name).toBe('Locked');
    // Profile 2 uses the primary profile's addons.
    expect(auth.links.addons.pullAddons).toHaveBeenCalledWith('a1', 1);
  });
});

describe('the Nuvio account store', () => {
  it('keeps tokens and secret settings in the vault only and copies the TMDB key', async () => {
    const auth = makeAuth();
    await auth.store.getState().login('v@x.test', 'pw');
    await auth.store.getState().selectProfile(1);
    await auth.store.getState().syncNow();
    expect(auth.store.getState().user).toEqual({ id: 'u1', email: 'v@x.test' });
    expect(auth.setTmdbApiKey).toHaveBeenCalledWith('tmdb-secret');
    expect(auth.links.collections.setCollections).toHaveBeenCalledWith([{ id: 'c1' }]);
    expect(auth.links.plugins.setPlugins).toHaveBeenCalledWith([{ url: 'https://repo.test/manifest.json' }]);
    expect(Object.fromEntries(auth.vault.map)).toEqual({
      [VAULT_KEYS.accessToken]: 'a1', [VAULT_KEYS.refreshToken]: 'r1',
      [VAULT_KEYS.providerKeys]: JSON.stringify({ torbox: 'tb-secret' }), [VAULT_KEYS.tmdb]: 'tmdb-secret',
    });
    const stored = auth.storage.getItem('kemra-nuvio-auth');
    for (const secret of ['a1', 'r1', 'tb-secret', 'tmdb-secret']) expect(stored).not.toContain(secret);
    expect(JSON.parse(stored).state.settings).toEqual(withoutSecrets(SECRET_BLOB));

    // A restart reads the secrets back from the vault.
    const again = makeAuth({ vault: auth.vault, storage: auth.storage });
    await again.ready;
    expect(again.store.getState().token).toBe('a1');
    expect(again.store.getState().settings).toEqual(SECRET_BLOB);
  });

  it('syncs at most once a minute unless forced, sharing a run in progress', async () => {
    let time = 0;
    const auth = makeAuth({ now: () => time });
    await auth.store.getState().login('v@x.test', 'pw');
    await auth.store.getState().selectProfile(1);
    await auth.store.getState().syncNow();
    expect(auth.api.pullSettings).toHaveBeenCalledTimes(1);
    time = 59_000;
    await Promise.all([auth.store.getState().syncNow(), auth.store.getState().syncNow()]);
    expect(auth.api.pullSettings).toHaveBeenCalledTimes(1);
    await Promise.all([auth.store.getState().syncNow(true), auth.store.getState().syncNow(true)]);
    expect(auth.api.pullSettings).toHaveBeenCalledTimes(2);
    expect(auth.client.clearCache).toHaveBeenCalledTimes(1);
  });

  it('signs out: tokens, secrets and the continue-watching cache go', async () => {
    const storage = memoryStorage({ nuvio_cw_cursor_1: '5', nuvio_cw_entries_1: '[]', other: 'kept' });
    const auth = makeAuth({ storage });
    await auth.store.getState().login('v@x.test', 'pw');
    await auth.store.getState().selectProfile(1);
    await auth.store.getState().syncNow();
    await auth.store.getState().logout();
    expect(auth.api.signOut).toHaveBeenCalledWith('a1');
    expect(auth.links.addons.clearStore).toHaveBeenCalled();
    expect(auth.vault.map.size).toBe(0);
    expect(storage.getItem('other')).toBe('kept');
    expect([storage.getItem('nuvio_cw_cursor_1'), storage.getItem('nuvio_cw_entries_1')]).toEqual([null, null]);
    expect(auth.store.getState()).toMatchObject({ token: null, user: null, activeProfile: null, profiles: [] });
  });

  it('keeps a failed sign-in as the error and passes it on', async () => {
    const auth = makeAuth({ api: fakeApi({ signIn: vi.fn(async () => { throw new Error(''); }) }) });
    await expect(auth.store.getState().login('v@x.test', 'bad')).rejects.toThrow();
    expect(auth.store.getState()).toMatchObject({ error: 'nuvio:account.loginFailed', isSyncing: false, token: null });
  });

  it('selects the first unlocked profile left when the active one is deleted', async () => {
    let profiles = PROFILES;
    const api = fakeApi({ pullProfiles: vi.fn(async () => profiles) });
    const auth = makeAuth({ api });
    await auth.store.getState().login('v@x.test', 'pw');
    await auth.store.getState().selectProfile(4);
    profiles = PROFILES.filter((profile) => profile.profile_index !== 4);
    await auth.store.getState().deleteProfile(4);
    expect(auth.store.getState().activeProfile.profile_index).toBe(1);
  });
});

describe('the Nuvio addon store', () => {
  const manifest = (id) => ({ id, name: id.toUpperCase(), resources: ['stream'], catalogs: [] });
  const make = (api) => createNuvioAddonStore({
    api,
    fetchManifest: vi.fn(async (url) => {
      if (url.includes('broken')) throw new Error('offline');
      return manifest(new URL(url).hostname.split('.')[0]);
    }),
    addonBaseUrl: (url) => url.replace(/\/manifest\.json$/, ''),
    addonManifestUrl: (base) => `${base}/manifest.json`,
    storage: memoryStorage(),
    t: (key, options) => `${key}:${options?.name ?? ''}`,
  });

  it('pulls rows as addons, with a placeholder for a manifest that cannot be read', async () => {
    const api = {
      pullAddons: vi.fn(async () => [
        { url: 'https://one.test/manifest.json', name: 'One', enabled: true },
        { url: 'https://broken.test/manifest.json', name: 'Broken', enabled: false },
      ]),
    };
    const store = make(api);
    await store.getState().pullAddons('a1', 1);
    const { addons, enabledAddons, initialized } = store.getState();
    expect(addons.map((addon) => [addon.id, addon.enabled])).toEqual([['one', true], ['https://broken.test/manifest.json', false]]);
    expect(addons[1].manifest).toEqual({ id: 'https://broken.test/manifest.json', name: 'Broken', resources: [], types: [], catalogs: [] });
    expect(enabledAddons.map((addon) => addon.id)).toEqual(['one']);
    expect(initialized).toBe(true);
  });

  it('saves the whole list before keeping it, refusing an addon already installed', async () => {
    const api = { pushAddons: vi.fn(async () => ({})) };
    const store = make(api);
    await store.getState().addAddon('a1', 2, 'https://one.test/manifest.json');
    await store.getState().addAddon('a1', 2, 'https://two.test/manifest.json');
    await expect(store.getState().addAddon('a1', 2, 'https://one.test/manifest.json'))
      .rejects.toThrow('nuvio:account.addonInstalled:ONE');
    await store.getState().toggleAddon('a1', 2, 'one');
    expect(api.pushAddons.mock.calls.at(-1)).toEqual(['a1', 2, [
      { url: 'https://one.test/manifest.json', name: 'ONE', enabled: false, sort_order: 0 },
      { url: 'https://two.test/manifest.json', name: 'TWO', enabled: true, sort_order: 1 },
    ]]);
    api.pushAddons.mockRejectedValueOnce(new Error(''));
    await expect(store.getState().removeAddon('a1', 2, 'one')).rejects.toThrow('nuvio:account.removeAddonFailed');
    expect(store.getState().addons).toHaveLength(2);
  });
});
