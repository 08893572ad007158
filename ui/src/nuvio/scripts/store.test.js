import { beforeEach, describe, expect, it, vi } from 'vitest';
import { openLibrary } from '../../test/libraryHarness.js';
import { createAppKv } from '../../vod/stores/appKv.js';
import { scriptAddress, scriptBase } from './repositories.js';
import { PLUGINS_KEY, bindPluginStore, createNuvioPluginStore } from './store.js';

const MANIFEST = 'https://repo.test/plugins/manifest.json';

// A web of texts by address; an address not in it fails like a 404.
function web(pages) {
  const asked = [];
  const fetchText = async (url) => {
    asked.push(url);
    if (!(url in pages)) throw new Error(`HTTP 404 for ${url}`);
    return typeof pages[url] === 'string' ? pages[url] : JSON.stringify(pages[url]);
  };
  return { fetchText, asked };
}

const manifest = (scrapers, extra = {}) => ({ name: 'Repo', version: '1.0.0', scrapers, ...extra });

describe('script addresses', () => {
  it.each([
    ['https://r.test/a/manifest.json', 'https://r.test/a'],
    ['https://r.test/a/manifest.json?x=1', 'https://r.test/a'],
    ['https://r.test/a/repo.json?token=2', 'https://r.test/a'],
    ['https://r.test/a/b/', 'https://r.test/a/b'],
  ])('%s resolves against %s', (url, base) => {
    expect(scriptBase(url)).toBe(base);
  });

  it.each([
    ['s.js', 'https://r.test/a/s.js'],
    ['//s.js', 'https://r.test/a/s.js'],
    ['sub/s.js', 'https://r.test/a/sub/s.js'],
    ['https://cdn.test/s.js', 'https://cdn.test/s.js'],
    ['http://cdn.test/s.js', 'http://cdn.test/s.js'],
  ])('file %s is fetched from %s', (filename, address) => {
    expect(scriptAddress('https://r.test/a', filename)).toBe(address);
  });
});

describe('the plugin store', () => {
  let pages;
  beforeEach(() => {
    pages = {
      [`${MANIFEST}?x=1`]: manifest([
        { id: 'one', name: 'One', filename: 'one.js' },
        { id: 'two', filename: 'https://cdn.test/two.js', enabled: false, supportedTypes: ['movie'] },
        { id: 'gone', filename: 'missing.js' },
      ]),
      'https://repo.test/plugins/one.js': 'function getStreams() { return []; }',
      'https://cdn.test/two.js': 'module.exports.getStreams = () => [];',
    };
  });

  it('loads a repository: relative and full addresses, defaults, a failed script left out', async () => {
    const { fetchText } = web(pages);
    const store = createNuvioPluginStore({ fetchText, now: () => 5 });
    await store.getState().addRepository(`  ${MANIFEST}?x=1 `);
    const { repositories, scrapers } = store.getState();
    expect(repositories).toEqual([expect.objectContaining({ manifestUrl: `${MANIFEST}?x=1`, name: 'Repo', scraperCount: 2, lastUpdated: 5, errorMessage: null })]);
    expect(scrapers.map((s) => [s.id, s.name, s.version, s.enabled, s.manifestEnabled, s.supportedTypes])).toEqual([
      [`${MANIFEST}?x=1:one`, 'One', '1.0.0', true, true, ['movie', 'tv']],
      [`${MANIFEST}?x=1:two`, 'two', '1.0.0', false, false, ['movie']],
    ]);
    expect(scrapers[0].code).toContain('getStreams');
  });

  it.each([
    ['ftp://repo.test/manifest.json', 'URL must start with http:// or https://'],
    [`${MANIFEST.toUpperCase()}?X=1`, 'Repository is already installed'],
    ['https://repo.test/bad.json', 'Failed to parse plugin manifest JSON'],
    ['https://repo.test/nameless.json', 'Invalid manifest: missing name or version'],
  ])('refuses %s', async (url, message) => {
    pages['https://repo.test/bad.json'] = '{';
    pages['https://repo.test/nameless.json'] = { version: '1' };
    const store = createNuvioPluginStore({ fetchText: web(pages).fetchText });
    await store.getState().addRepository(`${MANIFEST}?x=1`);
    await expect(store.getState().addRepository(url)).rejects.toThrow(message);
    expect(store.getState().error).toBe(message);
    expect(store.getState().repositories).toHaveLength(1);
  });

  it('pushes installs and removals only when it can', async () => {
    const pushPlugins = vi.fn(async () => {});
    let signedIn = false;
    const store = createNuvioPluginStore({ fetchText: web(pages).fetchText, pushPlugins, canPush: () => signedIn });
    await store.getState().addRepository(`${MANIFEST}?x=1`);
    expect(pushPlugins).not.toHaveBeenCalled();
    signedIn = true;
    await store.getState().removeRepository(`${MANIFEST}?x=1`);
    expect(pushPlugins).toHaveBeenLastCalledWith([]);
    expect(store.getState().scrapers).toEqual([]);
  });

  it('refresh keeps a scraper the user disabled; a manifest-disabled one cannot be enabled', async () => {
    const store = createNuvioPluginStore({ fetchText: web(pages).fetchText });
    await store.getState().addRepository(`${MANIFEST}?x=1`);
    store.getState().toggleScraper(`${MANIFEST}?x=1:one`, false);
    store.getState().toggleScraper(`${MANIFEST}?x=1:two`, true);
    pages['https://repo.test/plugins/one.js'] = 'function getStreams() { return [{ url: "new" }]; }';
    await store.getState().refreshRepository(`${MANIFEST}?x=1`);
    const [one, two] = store.getState().scrapers;
    expect([one.enabled, one.code.includes('new'), two.enabled]).toEqual([false, true, false]);
  });

  it('a failed refresh marks the repository and passes the error on', async () => {
    const { fetchText } = web(pages);
    const store = createNuvioPluginStore({ fetchText });
    await store.getState().addRepository(`${MANIFEST}?x=1`);
    delete pages[`${MANIFEST}?x=1`];
    await expect(store.getState().refreshRepository(`${MANIFEST}?x=1`)).rejects.toThrow('HTTP 404');
    expect(store.getState().repositories[0]).toMatchObject({ isRefreshing: false, errorMessage: `HTTP 404 for ${MANIFEST}?x=1` });
    expect(store.getState().scrapers).toHaveLength(2);
  });

  it('follows the profile rows: drops others, loads new ones one after another, keeps row order', async () => {
    pages['https://other.test/m.json'] = manifest([{ id: 'o', filename: 'o.js' }], { name: 'Other' });
    pages['https://other.test/o.js'] = 'var x;';
    const { fetchText, asked } = web(pages);
    const store = createNuvioPluginStore({ fetchText });
    await store.getState().addRepository('https://old.test/manifest.json').catch(() => {});
    await store.getState().setPlugins([{ url: 'https://other.test/m.json' }, { url: 'https://broken.test/x/repo.json?k=1' }, { url: `${MANIFEST}?x=1` }]);
    const { repositories } = store.getState();
    expect(repositories.map((repo) => [repo.name, repo.isRefreshing, repo.errorMessage])).toEqual([
      ['Other', false, null],
      ['repo.json', false, 'HTTP 404 for https://broken.test/x/repo.json?k=1'],
      ['Repo', false, null],
    ]);
    const manifests = asked.filter((url) => !url.endsWith('.js'));
    expect(manifests.slice(-3)).toEqual(['https://other.test/m.json', 'https://broken.test/x/repo.json?k=1', `${MANIFEST}?x=1`]);
  });

  it('is kept in app_kv, script texts included', async () => {
    const { db } = await openLibrary();
    const kv = createAppKv({ db, onAppClose: () => {}, debounceMs: 0 });
    const store = createNuvioPluginStore({ fetchText: web(pages).fetchText });
    await bindPluginStore(store, kv.bindStoreToAppKv).whenReady;
    await store.getState().addRepository(`${MANIFEST}?x=1`);
    store.getState().setGroupStreamsByRepository(true);
    await new Promise((resolve) => setTimeout(resolve, 20));
    await kv.flushAll();

    const next = createNuvioPluginStore({ fetchText: async () => { throw new Error('offline'); } });
    await bindPluginStore(next, createAppKv({ db, onAppClose: () => {} }).bindStoreToAppKv).whenReady;
    expect(next.getState()).toMatchObject({ groupStreamsByRepository: true, pluginsEnabled: true });
    expect(next.getState().scrapers.map((s) => s.code)).toEqual(store.getState().scrapers.map((s) => s.code));
    const [row] = await db.query('SELECT key FROM app_kv WHERE key = ?', [PLUGINS_KEY]);
    expect(row.key).toBe(PLUGINS_KEY);
  });
});
