// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { createAddonServer } from '../../../tests/fakes/addon_server.mjs';
import { fetchFrom } from '../test/fakeShellFetch.js';
import '../i18n/index.js';
import { createAddonClient } from './client.js';
import { STREMIO_ADDONS_STORAGE_KEY, createStremioAddonStore } from './store.js';

function memoryStorage(entries = {}) {
  const map = new Map(Object.entries(entries));
  return {
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem: (key, value) => map.set(key, String(value)),
    removeItem: (key) => map.delete(key),
    stored: () => JSON.parse(map.get(STREMIO_ADDONS_STORAGE_KEY) ?? 'null'),
  };
}

function setUp({ stored, link } = {}) {
  const fake = createAddonServer();
  fake.origin = 'http://addons.test';
  const client = createAddonClient({ fetch: fetchFrom(fake).fetch });
  vi.spyOn(client, 'clearAddonCaches');
  const storage = memoryStorage(stored ? { [STREMIO_ADDONS_STORAGE_KEY]: JSON.stringify({ state: { addons: stored }, version: 0 }) } : {});
  const store = createStremioAddonStore({ client, storage, now: () => 42, defaults: () => [fake.manifestUrl('meta')] });
  if (link) store.getState().setAccountLink(link);
  return { fake, client, storage, store, ids: () => store.getState().addons.map((addon) => addon.id) };
}

const accountLink = (active = true) => ({ isActive: () => active, pushAddons: vi.fn(async () => true) });

describe('Stremio addon store', () => {
  it('appends the default addon once per page, and not when it is installed already', async () => {
    const { fake, store } = setUp();
    await store.getState().initializeDefaults();
    await store.getState().initializeDefaults();
    expect(store.getState().addons).toEqual([{
      id: 'org.kemra.fake.meta', baseUrl: 'http://addons.test/meta', manifest: expect.objectContaining({ name: 'Fake Meta' }),
      installedAt: 42, isDefault: true,
    }]);
    expect(fake.paths).toEqual(['/meta/manifest.json']);

    const again = setUp({ stored: store.getState().addons });
    await again.store.getState().initializeDefaults();
    expect(again.ids()).toEqual(['org.kemra.fake.meta']);
  });

  it('installs by manifest id: a second address of the same addon is refused', async () => {
    const { fake, store, storage, ids } = setUp();
    await store.getState().addAddon(fake.manifestUrl('configured'));
    expect(store.getState().addons[0].baseUrl).toBe('http://addons.test/configured?token=k123');
    await store.getState().addAddon('http://addons.test/fast/');
    await expect(store.getState().addAddon('http://addons.test/fast/manifest.json?again=1'))
      .rejects.toThrow('Addon "Fast Streams" is already installed.');
    expect(ids()).toEqual(['org.kemra.fake.configured', 'org.kemra.fake.fast']);
    expect(storage.stored().state).toEqual({ addons: store.getState().addons });
  });

  it('derives the enabled list and clears the caches on every change; only reordering is not pushed', async () => {
    const link = accountLink();
    const { fake, client, store, ids } = setUp({ link });
    for (const name of ['meta', 'fast', 'slow']) await store.getState().addAddon(fake.manifestUrl(name));
    store.getState().toggleAddon('org.kemra.fake.fast');
    expect(store.getState().enabledAddons.map((addon) => addon.id)).toEqual(['org.kemra.fake.meta', 'org.kemra.fake.slow']);
    store.getState().reorderAddons(2, 'up');
    store.getState().reorderAddons(0, 'up');
    store.getState().reorderAddons(2, 'down');
    expect(ids()).toEqual(['org.kemra.fake.meta', 'org.kemra.fake.slow', 'org.kemra.fake.fast']);
    expect(store.getState().addonsReordered).toBe(true);
    store.getState().removeAddon('org.kemra.fake.meta');
    expect(client.clearAddonCaches).toHaveBeenCalledTimes(6);
    // Three installs, a toggle and a removal: the reorder waits for "Sync Addon Positions".
    expect(link.pushAddons).toHaveBeenCalledTimes(5);
    await vi.waitFor(() => expect(store.getState().addonsReordered).toBe(false));
    expect(link.pushAddons.mock.calls.at(-1)[0]).toEqual([
      { transportUrl: 'http://addons.test/slow/manifest.json', manifest: expect.objectContaining({ id: 'org.kemra.fake.slow' }) },
      { transportUrl: 'http://addons.test/fast/manifest.json', manifest: expect.objectContaining({ id: 'org.kemra.fake.fast' }) },
    ]);
  });

  it('pushes positions only while the link is active, and a failed push leaves them marked', async () => {
    const link = accountLink(false);
    const { fake, store } = setUp({ link });
    for (const name of ['meta', 'fast']) await store.getState().addAddon(fake.manifestUrl(name));
    store.getState().reorderAddons(0, 'down');
    await store.getState().syncAddonPositions();
    expect(link.pushAddons).not.toHaveBeenCalled();

    link.isActive = () => true;
    link.pushAddons.mockRejectedValueOnce(new Error('offline'));
    await expect(store.getState().syncAddonPositions()).rejects.toThrow('offline');
    expect(store.getState().addonsReordered).toBe(true);
    await store.getState().syncAddonPositions();
    expect(store.getState().addonsReordered).toBe(false);
  });

  it('loads a stored list without the retired subtitle addon and without broken entries', () => {
    const { store } = setUp({
      stored: [
        { id: 'opensubtitles-v3', baseUrl: 'https://subs.test', manifest: {} },
        { id: 'a', baseUrl: 'https://a.test', manifest: { name: 'A' }, enabled: false },
        { baseUrl: 'https://no-id.test' },
        { id: 'b', baseUrl: 'https://b.test', manifest: { name: 'B' } },
      ],
    });
    expect(store.getState().addons.map((addon) => addon.id)).toEqual(['a', 'b']);
    expect(store.getState().enabledAddons.map((addon) => addon.id)).toEqual(['b']);
    expect(store.getState().initialized).toBe(false);
  });

  it('merges account addons that are new by address and by id', () => {
    const { store, ids } = setUp({ stored: [{ id: 'a', baseUrl: 'https://a.test?x=1', manifest: { id: 'a' } }] });
    const added = store.getState().mergeAddons([
      { transportUrl: 'https://a.test/manifest.json?x=1', manifest: { id: 'a-renamed' } },
      { transportUrl: 'https://elsewhere.test/manifest.json', manifest: { id: 'a' } },
      { transportUrl: 'https://c.test/manifest.json', manifest: { id: 'c' } },
      { transportUrl: 'https://c.test/', manifest: { id: 'c' } },
      { transportUrl: 'https://d.test/manifest.json' },
    ]);
    expect(added).toBe(1);
    expect(ids()).toEqual(['a', 'c']);
    expect(store.getState().addons[1]).toEqual({ id: 'c', baseUrl: 'https://c.test', manifest: { id: 'c' }, installedAt: 42 });
  });
});
