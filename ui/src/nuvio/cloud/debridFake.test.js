import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startDebridServer, PREMIUMIZE_KEY, TORBOX_KEY } from '../../../../tests/fakes/debrid_server.mjs';
import { createPremiumizeClient } from './premiumize.js';
import { createTorboxClient } from './torbox.js';

// The clients against the loopback fake, through the page's own fetch in place of the shell's.
const fetchText = async (url, options) => {
  const response = await fetch(url, { method: options.method, headers: options.headers });
  return { ok: response.ok, status: response.status, text: () => response.text() };
};

describe('the cloud clients against the debrid fake', () => {
  let server;
  beforeAll(async () => {
    server = await startDebridServer({ mediaOrigin: 'http://127.0.0.1:1' });
  });
  afterAll(() => server.close());

  it('lists TorBox items and resolves a file; a wrong key fails with the answer\'s detail', async () => {
    const client = createTorboxClient({ fetch: fetchText, baseUrl: () => `${server.url}/torbox` });
    expect(await client.validateApiKey(TORBOX_KEY)).toBe(true);
    const items = await client.listItems(TORBOX_KEY);
    expect(items.map((item) => [item.name, item.progressFraction])).toEqual([['Fake Cloud Movie', 1], ['Downloading Show', 0.45]]);
    await expect(client.resolvePlayback(TORBOX_KEY, items[0], items[0].files[0])).resolves.toBe('http://127.0.0.1:1/clip.mp4');
    await expect(client.listItems('wrong')).rejects.toThrow('Invalid API key');
  });

  it('groups Premiumize files and resolves one without a link through its details', async () => {
    const client = createPremiumizeClient({ fetch: fetchText, baseUrl: () => `${server.url}/premiumize` });
    expect(await client.validateApiKey('wrong')).toBe(false);
    const items = await client.listItems(PREMIUMIZE_KEY);
    expect(items.map((item) => [item.name, item.files.length])).toEqual([['Film.mp4', 1], ['Show', 2]]);
    await expect(client.resolvePlayback(PREMIUMIZE_KEY, items[0], items[0].files[0])).resolves.toBe('http://127.0.0.1:1/clip.mp4');
  });
});
