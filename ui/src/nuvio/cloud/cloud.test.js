import { describe, expect, it, vi } from 'vitest';
import { formatCloudSize, isPlayableFile } from './cloudApi.js';
import { mapPremiumizeFiles, createPremiumizeClient } from './premiumize.js';
import { createCloudLibraryStore } from './store.js';
import { createTorboxClient, mapTorboxEntry } from './torbox.js';

// A shell fetch over canned answers by path; records every address asked.
function fakeFetch(answers) {
  const asked = [];
  const fetch = vi.fn(async (url) => {
    asked.push(url);
    const path = new URL(url).pathname;
    const body = answers[path];
    return { ok: true, status: 200, text: async () => (typeof body === 'string' ? body : JSON.stringify(body ?? '')) };
  });
  return { fetch, asked };
}

describe('cloud files', () => {
  it.each([
    ['notes.txt', 'video/mp4', true],
    ['Episode.MKV', null, true],
    ['cover.jpg', 'image/jpeg', false],
    ['README', null, false],
  ])('%s (%s) playable: %s', (name, mime, playable) => {
    expect(isPlayableFile(name, mime)).toBe(playable);
  });

  it.each([[0, ''], [512, '512 B'], [1536, '1.5 KB'], [5 * 1024 ** 2, '5.0 MB'], [1.5 * 1024 ** 3, '1.50 GB']])('size %s reads %s', (bytes, shown) => {
    expect(formatCloudSize(bytes)).toBe(shown);
  });
});

describe('TorBox entries', () => {
  it.each([[45, 0.45], [0.45, 0.45], [250, 1], ['x', null]])('progress %s is the fraction %s', (progress, fraction) => {
    expect(mapTorboxEntry({ id: 1, name: 'A', progress }, 'Torrent').progressFraction).toBe(fraction);
  });

  it('keeps an entry by its hash, names it and drops files without a name', () => {
    const item = mapTorboxEntry({
      hash: ' abc ', download_state: 'downloading', download_progress: 12,
      files: [{ id: 7, name: 'Show/ep1.mkv', size: 100 }, { id: 8, size: 5 }, { name: 'sample.mkv', size: 50 }],
    }, 'Usenet');
    expect(item).toMatchObject({ id: 'abc', name: 'abc', type: 'Usenet', status: 'downloading', sizeBytes: 150, progressFraction: 0.12 });
    expect(item.files.map((file) => [file.name, file.id, file.playable])).toEqual([['ep1.mkv', '7', true], ['sample.mkv', null, false]]);
    expect(mapTorboxEntry({ name: 'no id' }, 'Torrent')).toBeNull();
  });

  it('a short name equal to the torrent name falls back to the next candidate', () => {
    const item = mapTorboxEntry({
      id: 3, name: 'Big Movie 2020',
      files: [{ id: 1, short_name: 'Big.Movie.2020.mkv', name: 'Big Movie 2020/big.movie.2020.1080p.mkv' }],
    }, 'Torrent');
    expect(item.files[0].name).toBe('big.movie.2020.1080p.mkv');
  });

  it('lists the three kinds in order and resolves a file with its key as token', async () => {
    const { fetch, asked } = fakeFetch({
      '/v1/api/torrents/mylist': { success: true, data: [{ id: 1, name: 'T', files: [{ id: 2, name: 'a.mp4' }] }] },
      '/v1/api/usenet/mylist': { success: true, data: [{ id: 5, name: 'U' }] },
      '/v1/api/webdl/mylist': { success: true, data: [] },
      '/v1/api/torrents/requestdl': { success: true, data: 'http://127.0.0.1/dl/a.mp4' },
    });
    const client = createTorboxClient({ fetch, baseUrl: () => 'http://127.0.0.1:9' });
    const items = await client.listItems(' key ');
    expect(items.map((item) => [item.type, item.name])).toEqual([['Torrent', 'T'], ['Usenet', 'U']]);
    expect(fetch.mock.calls[0][1].headers.Authorization).toBe('Bearer key');
    await expect(client.resolvePlayback('key', items[0], items[0].files[0])).resolves.toBe('http://127.0.0.1/dl/a.mp4');
    const query = new URL(asked.at(-1)).searchParams;
    expect(Object.fromEntries(query)).toEqual({
      torrent_id: '1', file_id: '2', token: 'key', zip_link: 'false', redirect: 'false', append_name: 'false',
    });
  });

  it.each([
    [{ success: false, detail: 'Bad token' }, 'Bad token'],
    ['', 'Empty response from Torbox (/v1/api/torrents/mylist).'],
    ['<html>', 'Invalid JSON response (HTTP 200).'],
  ])('a failing list (%j) fails with "%s"', async (answer, message) => {
    const { fetch } = fakeFetch({ '/v1/api/torrents/mylist': answer, '/v1/api/usenet/mylist': { data: [] }, '/v1/api/webdl/mylist': { data: [] } });
    const client = createTorboxClient({ fetch, baseUrl: () => 'http://127.0.0.1:9' });
    await expect(client.listItems('k')).rejects.toMatchObject({ name: 'CloudApiError', message });
  });
});

describe('Premiumize files', () => {
  it('groups a folder\'s files, deeper ones too, and keeps a top-level file apart', () => {
    const items = mapPremiumizeFiles([
      { id: 'a', name: 'S01E02.mkv', path: '/Show/S01E02.mkv', size: 10, link: 'http://x/2' },
      { id: 'b', name: 'S01E01.mkv', path: 'Show/Season 1/S01E01.mkv', size: 20 },
      { id: 'c', name: 'notes.txt', path: 'Show/notes.txt' },
      { id: 'd', name: 'Film.mp4', path: 'Film.mp4', size: 5 },
    ]);
    expect(items.map((item) => [item.id, item.name, item.sizeBytes])).toEqual([['file:d', 'Film.mp4', 5], ['folder:Show', 'Show', 30]]);
    expect(items[1].files.map((file) => file.name)).toEqual(['S01E01.mkv', 'S01E02.mkv', 'notes.txt']);
    expect(items[1].files[1].playbackUrl).toBe('http://x/2');
  });

  it('an error answer fails with its message; a file without a link asks its details', async () => {
    const { fetch } = fakeFetch({ '/api/item/listall': { status: 'error', message: 'Not logged in' }, '/api/item/details': { link: 'http://x/9' } });
    const client = createPremiumizeClient({ fetch, baseUrl: () => 'http://127.0.0.1:9' });
    await expect(client.listItems('k')).rejects.toThrow('Not logged in');
    await expect(client.resolvePlayback('k', {}, { id: '9', playbackUrl: null })).resolves.toBe('http://x/9');
  });
});

describe('cloud library store', () => {
  const clients = () => ({
    torbox: { providerName: 'Torbox', listItems: vi.fn(async () => [{ providerId: 'torbox', id: '1', type: 'Torrent', name: 'A', files: [{ id: '2', name: 'a.mkv' }] }]) },
    premiumize: { providerName: 'Premiumize', listItems: vi.fn(async () => { throw new Error('offline'); }) },
  });

  it('loading twice with the same keys asks once; a changed key lists again', async () => {
    const given = clients();
    const store = createCloudLibraryStore(given);
    await store.getState().load({ torbox: 'k1' }, true);
    await store.getState().load({ torbox: 'k1' }, true);
    expect(given.torbox.listItems).toHaveBeenCalledTimes(1);
    await store.getState().load({ torbox: 'k2' }, true);
    expect(given.torbox.listItems).toHaveBeenCalledTimes(2);
  });

  it('keeps a provider failure in its entry and lists a key without client empty', async () => {
    const store = createCloudLibraryStore(clients());
    await store.getState().refresh({ torbox: 'a', premiumize: 'b', realdebrid: 'c' }, true);
    expect(store.getState().providers.map((p) => [p.providerName, p.items.length, p.errorMessage])).toEqual([
      ['Torbox', 1, null], ['Premiumize', 0, 'offline'], ['realdebrid', 0, null],
    ]);
    await expect(store.getState().resolvePlayback('k', { providerId: 'realdebrid' }, {})).rejects.toThrow('Unsupported cloud provider: realdebrid');
  });

  it('disabled gives a loaded, empty state', async () => {
    const store = createCloudLibraryStore(clients());
    await store.getState().load({ torbox: 'a' }, false);
    expect(store.getState()).toMatchObject({ isLoaded: true, isEnabled: false, providers: [] });
  });
});
