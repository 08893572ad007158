// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setShellFetchImplementation } from '../../platform/shellFetch.js';
import { StalkerClient } from './client.js';
import { itemNameMatches, normalizeSearchText, searchCategoryIds } from './search.js';
import { portalClient, runToEnd, servePortal } from './testing.js';

let portal;
const serve = (options) => { portal = servePortal(options); };

const searches = () =>
  portal.requests.filter((r) => r.query.action === 'get_ordered_list' && r.query.search !== undefined).map((r) => r.query.search);

beforeEach(() => {
  vi.useFakeTimers();
  StalkerClient.clearTokenCache();
  serve();
});

afterEach(() => {
  setShellFetchImplementation(null);
  vi.useRealTimers();
});

describe('search ladder', () => {
  it('falls back to the longest word on a portal without wildcards, and learns that', async () => {
    const c = portalClient();
    const result = await runToEnd(c.searchVod('Bunny Big'));
    expect(searches()).toEqual(['Bunny Big', 'Bunny%Big', 'Bunny', '%Bunny%']);
    expect(result).toMatchObject({ matchKind: 'word', phrase: 'Bunny', endpoint: 'vod', total: 1, hasMore: false, unsupported: false });
    expect(result.items.map((i) => i.stream_id)).toEqual(['src1_vod_101']);
    expect(c.searchWildcards).toBe(false);

    // Known now: the wildcard phrase is not tried again by this client.
    await runToEnd(c.searchVod('Tears Steel'));
    expect(searches().slice(4)).toEqual(['Tears Steel', 'Tears']);
  });

  it('uses all words joined by wildcards where the portal honours them', async () => {
    serve({ wildcards: true });
    const c = portalClient();
    const result = await runToEnd(c.searchVod('big bunny'));
    expect(searches()).toEqual(['big bunny', 'big%bunny']);
    expect(result).toMatchObject({ matchKind: 'all-words', phrase: 'big%bunny' });
    expect(c.searchWildcards).toBe(true);
  });

  it('keeps only items holding every word after a single-word match', async () => {
    const result = await runToEnd(portalClient().searchVod('Action 7'));
    expect(result.matchKind).toBe('word');
    expect(result.items.map((i) => i.name)).toEqual(['Action Film 7', 'Action Film 17', 'Action Film 27']);
  });

  it('reports a portal that ignores the search words', async () => {
    serve({ ignoreSearch: true });
    const result = await runToEnd(portalClient().searchVod('zzz'));
    expect(result.unsupported).toBe(true);
    expect(result.hasMore).toBe(true);
    expect(result.total).toBe(131);
    expect(result.nextPage).toBe(4);
    expect(result.items).toHaveLength(56);
    // Series items never come back from a movie search.
    const whole = await runToEnd(portalClient().searchVod('zzz', { maxPages: 20 }));
    expect(whole.hasMore).toBe(false);
    expect(whole.items).toHaveLength(130);
    expect(whole.total).toBe(130);
  });

  it('continues a search from a later page with the phrase of the first', async () => {
    serve({ ignoreSearch: true });
    const result = await runToEnd(portalClient().searchVod('Zz Top', { fromPage: 2, maxPages: 1, phrase: 'Top' }));
    expect(searches()).toEqual(['Top']);
    expect(portal.requests.filter((r) => r.query.search !== undefined).map((r) => r.query.p)).toEqual(['2']);
    expect(result.nextPage).toBe(3);
  });

  it('answers an empty result for an empty query or no match', async () => {
    expect(await runToEnd(portalClient().searchVod('   '))).toMatchObject({ items: [], phrase: '', nextPage: 0, total: 0 });
    expect(await runToEnd(portalClient().searchVod('nothing here'))).toMatchObject({ items: [], phrase: 'nothing', matchKind: 'word', nextPage: 0 });
  });

  it('fails when the first page of a phrase cannot be had', async () => {
    portal.fail({ action: 'get_ordered_list', status: 500, times: 100 });
    await expect(runToEnd(portalClient().searchVod('Sintel'))).rejects.toThrow('Stalker API error: 500 Internal Server Error');
  });
});

describe('series search', () => {
  it('searches the series endpoint, then series items of the movie endpoint', async () => {
    const found = await runToEnd(portalClient().searchSeries('voyage'));
    expect(found).toMatchObject({ endpoint: 'series', total: 1 });
    expect(found.items[0]).toMatchObject({ series_id: 'src1_series_7001', category_ids: ['src1_series_20'] });

    serve({ series: [] });
    const fallback = await runToEnd(portalClient().searchSeries('old show', { categoryId: 'src1_series_12' }));
    expect(fallback.endpoint).toBe('vod');
    expect(fallback.items.map((i) => [i.series_id, i.category_ids])).toEqual([['src1_series_501', ['src1_series_12']]]);
  });
});

describe('name matching', () => {
  it.each([
    ['Amélie (2001)', 'amelie 2001'],
    ['  Spider-Man: No Way Home ', 'spider man no way home'],
    ['ÇA', 'ca'],
  ])('normalises %j', (text, normal) => {
    expect(normalizeSearchText(text)).toBe(normal);
  });

  it('matches names by normalised containment', () => {
    expect(itemNameMatches({ name: 'Amélie' }, 'AMELIE')).toBe(true);
    expect(itemNameMatches({ name: 'Amélie' }, '!!')).toBe(false);
  });

  it('builds the category ids of a hit', () => {
    const c = portalClient();
    expect(searchCategoryIds(c, { category_id: ' 10 ', category_id_1: '0' }, 'src1_vod_11', false)).toEqual(['src1_vod_11', 'src1_vod_10']);
    expect(searchCategoryIds(c, { category_id: '20', category_id_1: '20' }, undefined, true)).toEqual(['src1_series_20']);
    expect(searchCategoryIds(c, { category_id: '*' }, undefined, false)).toEqual([]);
  });
});
