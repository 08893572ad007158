// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createSubSourceClient, normalizeImdbReference } from './subSource.js';

// A stand-in for the fetch proxy answering one status and JSON body, recording requests.
function client(status, json) {
  const requests = [];
  const data = { ok: status >= 200 && status < 300, status, statusText: status === 401 ? 'Unauthorized' : 'OK', json: () => json };
  const http = {
    fetch: async (url, init) => (requests.push({ url: new URL(url), headers: init.headers }), { success: true, data }),
    fetchBinary: async (url, init) => (requests.push({ url: new URL(url), headers: init.headers }), { success: true, data: new Uint8Array([80, 75]) }),
  };
  return { api: createSubSourceClient({ http, baseUrl: () => 'http://127.0.0.1:9/ss' }), requests };
}

describe('SubSource', () => {
  it.each([
    ['https://www.imdb.com/title/tt0133093/?ref_=nv', 'tt0133093'],
    ['see TT0133093 here', 'tt0133093'],
    ['133093', 'tt133093'],
    ['matrix', ''],
  ])('reads the IMDb reference %j as %j', (reference, id) => {
    expect(normalizeImdbReference(reference)).toBe(id);
  });

  it('searches by IMDb id when one is given, else by text, with the key in its header', async () => {
    const { api, requests } = client(200, { success: true, data: [{ movieId: 1 }] });
    expect(await api.subsourceSearchTitles('key', 'Matrix', '1999', undefined, 0, 'tt0133093')).toEqual({ success: true, movies: [{ movieId: 1 }] });
    await api.subsourceSearchTitles('key', 'Matrix', null, 'movie', 2, '');
    expect(requests.map((r) => Object.fromEntries(r.url.searchParams))).toEqual([
      { year: '1999', type: 'all', searchType: 'imdb', imdb: 'tt0133093' },
      { type: 'movie', season: '2', searchType: 'text', q: 'Matrix' },
    ]);
    expect(requests[0].headers['X-API-Key']).toBe('key');
  });

  it.each([
    ['a refused key', 401, { success: false, error: 'Invalid API key' }, 'HTTP 401: Unauthorized', false],
    ['an answer with success false', 200, { success: false, error: 'Quota used up' }, 'Quota used up', false],
    ['a good answer', 200, { success: true, data: [] }, null, true],
  ])('reports %s', async (_case, status, json, error, valid) => {
    const { api } = client(status, json);
    const listed = await api.subsourceListSubtitles('key', 501, 'de');
    expect(listed.success ? null : listed.error).toBe(error);
    expect(await api.validateSubsourceKey('key')).toBe(valid);
  });

  it('asks nothing without a key', async () => {
    const { api, requests } = client(200, { success: true });
    expect(await api.subsourceDownloadZip('', 601)).toEqual({ success: false, error: 'No API key configured' });
    expect(await api.validateSubsourceKey('')).toBe(false);
    expect(requests).toHaveLength(0);
  });
});
