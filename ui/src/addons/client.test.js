// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { createAddonServer } from '../../../tests/fakes/addon_server.mjs';
import { fetchFrom } from '../test/fakeShellFetch.js';
import '../i18n/index.js';
import {
  addonBaseUrl, addonConfigureUrl, addonHasResource, addonManifestUrl, addonResourceUrl, encodePathSegment,
} from './addresses.js';
import { MANIFEST_CACHE_MS, createAddonClient, isErrorPlaceholderName } from './client.js';

function overFake(options = {}, wrap = (fetch) => fetch) {
  const fake = createAddonServer(options);
  fake.origin = 'http://addons.test';
  const served = fetchFrom(fake);
  const now = { value: 0 };
  const client = createAddonClient({ fetch: wrap(served.fetch), now: () => now.value });
  // An installed addon as the store keeps it; reading its manifest here is not a request of the client.
  const addon = (name) => {
    const manifest = JSON.parse(fake.handle({ path: `/${name}/manifest.json`, query: { token: 'k123' } }).body);
    fake.requests.pop();
    return { id: manifest.id, baseUrl: addonBaseUrl(fake.manifestUrl(name)), manifest };
  };
  return { fake, served, client, addon, now };
}

describe('addon addresses', () => {
  it('give one base for a manifest address with a query and a base address with a slash and the query', () => {
    const fromManifest = 'https://addon.test/conf/manifest.json?lang=de&k=1';
    const fromBase = 'https://addon.test/conf//?lang=de&k=1';
    expect(addonBaseUrl(fromManifest)).toBe('https://addon.test/conf?lang=de&k=1');
    expect(addonBaseUrl(fromBase)).toBe(addonBaseUrl(fromManifest));
    expect(addonManifestUrl(fromBase)).toBe('https://addon.test/conf/manifest.json?lang=de&k=1');
    expect(addonManifestUrl('https://addon.test/conf/MANIFEST.JSON')).toBe('https://addon.test/conf/manifest.json');
    expect(addonResourceUrl(addonBaseUrl(fromBase), 'catalog', 'movie', 'top'))
      .toBe('https://addon.test/conf/catalog/movie/top.json?lang=de&k=1');
  });

  it('write extra arguments in order, leave out empty ones and encode reserved characters', () => {
    expect(addonResourceUrl('https://a.test', 'catalog', 'series', 'top', { genre: 'Sci-Fi & Fantasy', skip: '', limit: 50 }))
      .toBe('https://a.test/catalog/series/top/genre=Sci-Fi%20%26%20Fantasy&limit=50.json');
    expect(addonResourceUrl('https://a.test', 'meta', 'movie', 'id (1)')).toBe('https://a.test/meta/movie/id%20%281%29.json');
    expect(encodePathSegment("!'()*")).toBe('%21%27%28%29%2A');
  });

  it('know resources by name or by object, and configure pages of web addresses only', () => {
    const addon = { manifest: { resources: ['catalog', { name: 'stream', types: ['movie'] }] } };
    expect(['catalog', 'stream', 'meta'].map((name) => addonHasResource(addon, name))).toEqual([true, true, false]);
    expect(addonHasResource({}, 'catalog')).toBe(false);
    expect(addonConfigureUrl('https://a.test/x/manifest.json?k=1')).toBe('https://a.test/x/configure?k=1');
    for (const refused of ['javascript:alert(1)', 'file:///etc/passwd', 'stremio://a.test/manifest.json', '', null]) {
      expect(addonConfigureUrl(refused)).toBeNull();
    }
  });
});

describe('addon client', () => {
  it('shares a catalog request in flight, keeps the answer and asks again after the caches are cleared', async () => {
    const { fake, client, addon } = overFake();
    const meta = addon('meta');
    const [first, second] = await Promise.all([
      client.fetchCatalog(meta.baseUrl, 'movie', 'top', { limit: 5 }),
      client.fetchCatalog(meta.baseUrl, 'movie', 'top', { limit: 5 }),
    ]);
    expect(first.metas).toHaveLength(5);
    expect(second).toBe(first);
    expect(client.peekCatalog(meta.baseUrl, 'movie', 'top', { limit: 5 })).toBe(first);
    expect(client.peekCatalog(meta.baseUrl, 'movie', 'top', { limit: 6 })).toBeUndefined();
    await client.fetchCatalog(meta.baseUrl, 'movie', 'top', { limit: 5 });
    expect(fake.paths).toEqual(['/meta/catalog/movie/top/limit=5.json']);

    client.clearAddonCaches();
    expect(client.peekCatalog(meta.baseUrl, 'movie', 'top', { limit: 5 })).toBeUndefined();
    await client.fetchCatalog(meta.baseUrl, 'movie', 'top', { limit: 5 });
    expect(fake.paths).toHaveLength(2);
  });

  it('keeps no failure, and drops an answer asked for before a clear', async () => {
    let failures = 1;
    const { fake, client, addon } = overFake({}, (fetch) => async (url, options) => {
      if (failures > 0) {
        failures -= 1;
        return { ok: false, status: 503 };
      }
      return fetch(url, options);
    });
    const meta = addon('meta');
    await expect(client.fetchCatalog(meta.baseUrl, 'series', 'top')).rejects.toThrow('HTTP 503 for http://addons.test/meta/catalog/series/top.json');
    expect((await client.fetchCatalog(meta.baseUrl, 'series', 'top')).metas).toHaveLength(3);

    const late = client.fetchCatalog(meta.baseUrl, 'movie', 'year', { genre: '2024' });
    client.clearAddonCaches();
    await late;
    expect(client.peekCatalog(meta.baseUrl, 'movie', 'year', { genre: '2024' })).toBeUndefined();
    expect(fake.paths.at(-1)).toBe('/meta/catalog/movie/year/genre=2024.json');
  });

  it('takes the first real meta: error placeholders and failures are passed over, a miss is not kept', async () => {
    const { fake, client, addon } = overFake();
    const addons = [addon('failing'), addon('broken-meta'), addon('meta')];
    const [found, again] = await Promise.all([client.fetchMeta(addons, 'movie', 'tt100002'), client.fetchMeta(addons, 'movie', 'tt100002')]);
    expect(found.name).toBe('Fake Movie 2');
    expect(again).toBe(found);
    // The failing addon has no meta resource, so it is never asked.
    expect(fake.paths).toEqual(['/broken-meta/meta/movie/tt100002.json', '/meta/meta/movie/tt100002.json']);
    expect(await client.fetchMeta(addons, 'movie', 'tt100002')).toBe(found);
    expect(fake.paths).toHaveLength(2);

    expect(await client.fetchMeta(addons, 'movie', 'tt999')).toBeNull();
    expect(await client.fetchMeta(addons, 'movie', 'tt999')).toBeNull();
    expect(fake.paths.filter((path) => path.endsWith('tt999.json'))).toHaveLength(4);
  });

  it.each([
    ['', true], ['   ', true], ['\u274C Nothing', true], ['AIOStreams - Error', true], ['aio stream \u2014 error', true],
    ['AIO Streams\u2013error 404', true], ['Aio', false], ['Stream Error', false], ['The Error', false],
  ])('counts the meta name %j as an error placeholder: %s', (name, placeholder) => {
    expect(isErrorPlaceholderName(name)).toBe(placeholder);
  });

  it('hands each stream addon\'s answer over as it arrives and never fails for a failing addon', async () => {
    const { fake, client, addon } = overFake({ slowMs: 20 });
    const batches = [];
    const streams = await client.fetchStreams(
      [addon('slow'), addon('failing'), addon('meta'), addon('configured'), addon('fast')],
      'series',
      'tt200001:1:2',
      (list, from) => batches.push([from.manifest.name, list.length]),
    );
    expect(batches).toEqual([['Configured Streams', 1], ['Fast Streams', 3], ['Slow Streams', 1]]);
    expect(streams.map((stream) => stream.addonName)).toEqual([
      'Configured Streams', 'Fast Streams', 'Fast Streams', 'Fast Streams', 'Slow Streams',
    ]);
    // The configured addon's query follows its stream address.
    expect(fake.requests.find((request) => request.path.startsWith('/configured/'))).toMatchObject({
      path: '/configured/stream/series/tt200001%3A1%3A2.json', query: { token: 'k123' },
    });
    expect(fake.paths.some((path) => path.startsWith('/meta/'))).toBe(false);
  });

  it('asks subtitle addons with the stream\'s hints in the path', async () => {
    const { fake, client, addon } = overFake();
    const subtitles = await client.fetchSubtitles([addon('fast'), addon('subs')], 'movie', 'tt100001', {
      videoHash: 'abc', videoSize: 1024, filename: 'The Film (2001).mkv',
    });
    expect(subtitles.map((entry) => [entry.lang, entry.addonName])).toEqual([['eng', 'Fake Subs'], ['ger', 'Fake Subs']]);
    expect(fake.paths).toEqual(['/subs/subtitles/movie/tt100001/videoHash=abc&videoSize=1024&filename=The%20Film%20(2001).mkv.json']);
  });

  it('keeps a manifest five minutes and says why a request failed', async () => {
    const { fake, client, now } = overFake();
    await client.fetchAddonManifest(fake.manifestUrl('meta'));
    now.value = MANIFEST_CACHE_MS - 1;
    await client.fetchAddonManifest(addonBaseUrl(fake.manifestUrl('meta')));
    expect(fake.paths).toEqual(['/meta/manifest.json']);
    now.value = MANIFEST_CACHE_MS;
    await client.fetchAddonManifest(fake.manifestUrl('meta'));
    expect(fake.paths).toHaveLength(2);

    await expect(client.fetchAddonManifest('http://addons.test/unknown/manifest.json'))
      .rejects.toThrow('HTTP 404 for http://addons.test/unknown/manifest.json');
    const failing = (answer) => createAddonClient({ fetch: vi.fn(answer) });
    await expect(failing(async () => undefined).fetchAddonJson('https://a.test/x.json')).rejects.toThrow('Failed to fetch https://a.test/x.json');
    await expect(failing(async () => { throw 'Failed to resolve stream URL: no route'; }).fetchAddonJson('https://a.test/x.json'))
      .rejects.toThrow(/^Failed to resolve stream URL$/);
    await expect(failing(async () => { throw new Error('Could not resolve host: a.test'); }).fetchAddonJson('https://a.test/x'))
      .rejects.toThrow('Could not resolve host: a.test');
    await expect(failing(async () => ({ ok: false, status: 500 })).fetchAddonJson('https://u:secret@a.test/x?token=t1'))
      .rejects.toThrow('HTTP 500 for https://***@a.test/x?token=***');
  });
});
