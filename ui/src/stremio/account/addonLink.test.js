import { describe, expect, it } from 'vitest';
import { createAddonServer } from '../../../../tests/fakes/addon_server.mjs';
import { fetchFrom } from '../../test/fakeShellFetch.js';
import { createAddonClient, createStremioAddonStore } from '../../addons/index.js';
import { encodeStremioWatched } from './watched.js';
import { addonStoreLink } from './addonLink.js';
import { MemoryStorage, openAccount, signedIn } from './testing.js';

// The real addon store and client over the addon fake, the account over its own.
async function setup({ fakeOptions } = {}) {
  const addonFake = createAddonServer();
  addonFake.origin = 'http://addons.test';
  const client = createAddonClient({ fetch: fetchFrom(addonFake).fetch });
  const store = createStremioAddonStore({ client, storage: new MemoryStorage(), defaults: () => [addonFake.manifestUrl('meta')] });
  await store.getState().initializeDefaults();
  const account = await openAccount({ addons: addonStoreLink(store, client.fetchMeta), fakeOptions });
  store.getState().setAccountLink(account.addonLink);
  return { ...account, addonFake, store, client };
}

const ids = (store) => store.getState().addons.map((addon) => addon.id);
const settle = () => new Promise((resolve) => { setTimeout(resolve, 0); });

describe('the account and the installed addons', () => {
  it('merge both ways in a sync, and a series comes in with its meta from the installed addon', async () => {
    const addonFake = createAddonServer();
    addonFake.origin = 'http://addons.test';
    const fast = (await (await fetchFrom(addonFake).fetch(addonFake.manifestUrl('fast'))).json());
    const [show] = addonFake.series();
    const s = await setup({
      fakeOptions: {
        addons: [{ transportUrl: addonFake.manifestUrl('fast'), manifest: fast }],
        library: [{
          _id: show.id, name: show.name, type: 'series', removed: false, temp: false,
          state: { watched: encodeStremioWatched([show.videos[0].id], show.videos) },
        }],
      },
    });
    signedIn(s);
    await s.useStremioAuthStore.getState().syncNow();
    expect(ids(s.store)).toEqual(['org.kemra.fake.meta', fast.id]);
    expect(s.fake.addons.map((entry) => entry.transportUrl)).toEqual([addonFake.manifestUrl('meta'), addonFake.manifestUrl('fast')]);
    const [record] = s.useStremioLibraryStore.getState().library;
    expect(record).toMatchObject({ id: show.id, videoCount: show.videos.length });
    expect(s.useStremioWatchHistoryStore.getState().getEpisodeWatched(show.videos[0].id)).toBe(true);
  });

  it('push an install or removal while the account syncs addons, and nothing without', async () => {
    const s = await setup();
    const pushes = () => s.fake.requests.filter((request) => request.method === 'addonCollectionSet').length;
    await s.store.getState().addAddon(s.addonFake.manifestUrl('slow'));
    await settle();
    expect(pushes()).toBe(0);

    signedIn(s);
    s.store.getState().removeAddon('org.kemra.fake.slow');
    await settle();
    expect(s.fake.addons.map((entry) => entry.manifest.id)).toEqual(['org.kemra.fake.meta']);

    s.useStremioAuthStore.getState().setSyncAddons(false);
    await s.store.getState().addAddon(s.addonFake.manifestUrl('fast'));
    await settle();
    expect(pushes()).toBe(1);
  });
});
