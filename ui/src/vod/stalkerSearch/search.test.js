import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStalkerPortal } from '../../../../tests/fakes/stalker_portal.mjs';
import { fetchFrom } from '../../test/fakeShellFetch.js';
import { setShellFetchImplementation } from '../../platform/shellFetch.js';
import { StalkerClient } from '../../sources/index.js';
import { openSyncFixture, rowsOf, writeMovies } from '../../sync/testing.js';
import i18n from '../../i18n/index.js';
import { progressLine, runSearchStep, searchErrorText, searchOffers } from './search.js';
import { useStalkerSearchStore } from './store.js';

const SOURCE = { id: 'stk', name: 'Portal', url: 'http://portal.test/stalker_portal/server/load.php', mac: '00:1A:79:00:00:01', userAgent: '' };
const CROWDS = [{ name: 'Seventy', count: 70 }, { name: 'Crowd', count: 300 }];

let portal;
let fx;
let asked;

async function setUp(options = {}) {
  portal = createStalkerPortal({ scripts: ['/stalker_portal/server/load.php'], bulkMovies: CROWDS, ...options });
  setShellFetchImplementation(fetchFrom(portal).fetch);
  fx = await openSyncFixture({ sources: [{ ...SOURCE, type: 'stalker', enabled: true }] });
  asked = [];
}

const deps = () => ({
  client: async (source) => {
    const client = await useStalkerSearchStore.getState().client(source);
    return {
      searchVod: (query, options) => {
        asked.push({ query, fromPage: options.fromPage, maxPages: options.maxPages });
        return client.searchVod(query, options);
      },
    };
  },
  storeHits: fx.services.storeStalkerServerSearchHits,
});

const state = () => useStalkerSearchStore.getState().movies;
async function search(query, patch = {}) {
  useStalkerSearchStore.getState().patch('movie', { query, ...patch });
  await runSearchStep('movie', 'search', SOURCE, deps());
}
const step = (action) => runSearchStep('movie', action, SOURCE, deps());

beforeEach(() => {
  StalkerClient.clearTokenCache();
  useStalkerSearchStore.setState({ clients: new Map() });
  useStalkerSearchStore.getState().reset('movie');
});
afterEach(() => setShellFetchImplementation(null));

describe('Stalker server search steps against the portal', () => {
  it('offers Load all for 70 results and asks the 11 pages left of 15', async () => {
    await setUp();
    await search('Seventy');
    expect(state()).toMatchObject({ pagesLoaded: 4, error: null, result: { total: 70, hasMore: true } });
    expect(state().result.rows).toHaveLength(56);
    expect(searchOffers(state())).toEqual({ showMore: true, loadAll: true, tooMany: false });

    await step('all');
    expect(asked.map(({ fromPage, maxPages }) => [fromPage, maxPages])).toEqual([[0, 4], [4, 11]]);
    expect(state().pagesLoaded).toBe(15);
    expect(new Set(state().result.rows.map((row) => row.stream_id)).size).toBe(70);
    expect(searchOffers(state())).toEqual({ showMore: false, loadAll: false, tooMany: false });
  });

  it('with 300 results offers only Show more, until 40 pages are loaded, with the too-many note', async () => {
    // Small server pages, so that 300 results outlast the 40-page limit.
    await setUp({ pageSize: 7 });
    await search('Crowd');
    expect(searchOffers(state())).toEqual({ showMore: true, loadAll: false, tooMany: true });
    let steps = 0;
    while (searchOffers(state()).showMore) {
      await step('more');
      steps += 1;
    }
    expect(steps).toBe(9);
    expect(state().pagesLoaded).toBe(40);
    expect(state().result).toMatchObject({ hasMore: true, shown: 280 });
    expect(searchOffers(state())).toEqual({ showMore: false, loadAll: false, tooMany: true });
    // The steps go on from where the last one ended, with the phrase that answered.
    expect(asked.slice(1).map((call) => call.fromPage)).toEqual([4, 8, 12, 16, 20, 24, 28, 32, 36]);
  });

  it('shows only the second of two quick searches', async () => {
    await setUp({ failures: [{ action: 'get_ordered_list', search: 'Seventy', delayMs: 60 }] });
    const first = search('Seventy');
    const second = search('Sintel');
    await Promise.all([first, second]);
    expect(state().result.rows.map((row) => row.name)).toEqual(['Sintel']);
    expect(state().running).toBe(false);
  });

  it('keeps the TMDB fields of a hit the library holds and adds the chosen category', async () => {
    await setUp();
    writeMovies(fx.file, [{ stream_id: 'stk_vod_103', source_id: 'stk', name: 'Sintel', tmdb_id: 45745, category_ids: '["stk_vod_11"]' }]);
    await search('Sintel', { categoryId: 'stk_vod_10' });
    expect(state().result.rows.map((row) => row.stream_id)).toEqual(['stk_vod_103']);
    expect(rowsOf(fx.file, "SELECT tmdb_id, category_ids FROM vodMovies WHERE stream_id = 'stk_vod_103'")).toEqual([
      { tmdb_id: 45745, category_ids: '["stk_vod_11","stk_vod_10"]' },
    ]);
    expect(portal.calls('get_ordered_list').at(-1).query.category).toBe('10');
  });

  it('keeps the result of a failing step and shows its error', async () => {
    await setUp();
    await search('Seventy');
    const before = state().result;
    portal.fail({ action: 'get_ordered_list', status: 500, times: 10 });
    // The client's retry waits pass on a fake clock.
    vi.useFakeTimers();
    const failing = step('more');
    await vi.runAllTimersAsync();
    await failing;
    vi.useRealTimers();
    expect(state().result).toBe(before);
    expect(state()).toMatchObject({ running: false, error: 'Stalker API error: 500 Internal Server Error' });
  });
});

describe('offers and error texts', () => {
  const result = (fields) => ({ rows: [], hasMore: true, unsupported: false, total: 0, ...fields });
  it.each([
    ['no result', { result: null, pagesLoaded: 0 }, { showMore: false, loadAll: false, tooMany: false }],
    ['total unknown', { result: result({}), pagesLoaded: 4 }, { showMore: true, loadAll: false, tooMany: false }],
    ['while a step runs', { result: result({ total: 70 }), pagesLoaded: 4, running: true }, { showMore: true, loadAll: false, tooMany: false }],
    ['15 pages loaded', { result: result({ total: 200 }), pagesLoaded: 15 }, { showMore: true, loadAll: false, tooMany: false }],
    ['40 pages loaded', { result: result({ total: 0 }), pagesLoaded: 40 }, { showMore: false, loadAll: false, tooMany: true }],
    ['unsupported', { result: result({ total: 900, unsupported: true }), pagesLoaded: 4 }, { showMore: false, loadAll: false, tooMany: false }],
  ])('%s', (_, given, expected) => {
    expect(searchOffers(given)).toEqual(expected);
  });

  it.each([
    ['Portal 00:1A:79:00:00:01 is not allowed', 'Portal **:**:**:**:**:** is not allowed'],
    ['GET http://p.test/load.php?type=vod&mac=00%3A1A&token=ABC failed', 'GET http://p.test/load.php?type=vod&mac=***&token=*** failed'],
  ])('masks %s', (text, expected) => {
    expect(searchErrorText(new Error(text))).toBe(expected);
  });
});

describe('the portal clients', () => {
  it('makes one client per source setting and completes an entry without a MAC from the stored record', async () => {
    const made = [];
    const deps = {
      readSource: async (id) => ({ data: { id, mac: '00:1A:79:00:00:09', user_agent: 'Box/1' } }),
      makeClient: (config, id) => {
        made.push({ ...config, id });
        return { id };
      },
    };
    const store = useStalkerSearchStore.getState();
    const first = await store.client({ ...SOURCE, mac: '' }, deps);
    expect(await store.client({ ...SOURCE, mac: '' }, deps)).toBe(first);
    await store.client({ ...SOURCE, mac: '00:1A:79:00:00:02', userAgent: 'Own/2' }, deps);
    expect(made).toEqual([
      { baseUrl: SOURCE.url, mac: '00:1A:79:00:00:09', userAgent: 'Box/1', id: 'stk' },
      { baseUrl: SOURCE.url, mac: '00:1A:79:00:00:02', userAgent: 'Own/2', id: 'stk' },
    ]);
  });
});

describe('progress line', () => {
  const t = i18n.getFixedT('en', 'vod');
  it.each([
    [null, 'Searching…'],
    [{ page: 2, total: 70 }, 'Loading page 2 of 5...'],
    [{ page: 1, total: 3 }, 'Loading page 1 of 1...'],
    [{ page: 3, total: 0 }, 'Loading page 3...'],
  ])('%j', (report, text) => {
    expect(progressLine(t, report)).toBe(text);
  });
});
