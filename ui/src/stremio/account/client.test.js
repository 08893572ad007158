// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { ACCOUNT, createStremioAccountServer } from '../../../../tests/fakes/stremio_account.mjs';
import { fetchFrom } from '../../test/fakeShellFetch.js';
import { createStremioApi } from './client.js';

function setup(options) {
  const fake = createStremioAccountServer(options);
  const { fetch, calls } = fetchFrom(fake);
  const api = createStremioApi({ fetch, base: () => 'http://127.0.0.1:9' });
  return { fake, api, calls };
}

const manifest = { id: 'org.example.streams', name: 'Example Streams', version: '1.0.0' };

describe('the account API', () => {
  it('posts JSON to /api/<method> and round-trips items and addons', async () => {
    const { fake, api, calls } = setup({ library: [{ _id: 'tt1', name: 'One', type: 'movie', _mtime: '2024-01-01T00:00:00.000Z' }] });
    const { authKey, user } = await api.loginStremio(ACCOUNT.email, ACCOUNT.password);
    expect(user.email).toBe(ACCOUNT.email);
    expect(calls[0].url).toBe('http://127.0.0.1:9/api/login');
    expect(calls[0].options).toMatchObject({ method: 'POST', headers: { 'Content-Type': 'application/json', Accept: 'application/json' } });
    expect(fake.requests[0].body).toEqual({ email: ACCOUNT.email, password: ACCOUNT.password, facebook: false });

    await api.putStremioLibraryItem(authKey, { _id: 'tt2', name: 'Two', type: 'series' });
    expect((await api.fetchStremioLibrary(authKey)).map((item) => item._id)).toEqual(['tt1', 'tt2']);
    expect(fake.requests.at(-1).body).toEqual({ authKey, collection: 'libraryItem', ids: ['tt1', 'tt2'], all: true });

    expect(await api.setStremioAddons(authKey, [{ transportUrl: 'http://127.0.0.1:9/manifest.json', manifest }])).toBe(true);
    expect(await api.fetchStremioAddons(authKey)).toEqual([{
      transportUrl: 'http://127.0.0.1:9/manifest.json', transportName: 'Example Streams', manifest,
      flags: { official: false, protected: false },
    }]);

    await api.logoutStremio(authKey);
    await expect(api.fetchStremioAddons(authKey)).rejects.toThrow('Session does not exist');
  });

  it('reads an empty library without a second call', async () => {
    const { fake, api } = setup();
    const authKey = fake.openSession();
    expect(await api.fetchStremioLibrary(authKey)).toEqual([]);
    expect(fake.requests.map((request) => request.method)).toEqual(['datastoreMeta']);
  });

  it.each([
    ['an error answer', (fake) => fake.failNext('login', { error: { message: 'Wrong email or password' } }), 'Wrong email or password'],
    ['an error answer without a message', (fake) => fake.failNext('login', { error: { code: 9 } }), 'Request failed for login'],
    ['an HTTP failure', (fake) => fake.failNext('login', { status: 503 }), 'API HTTP 503 for login'],
  ])('fails with %s', async (_, arrange, message) => {
    const { fake, api } = setup();
    arrange(fake);
    await expect(api.loginStremio(ACCOUNT.email, ACCOUNT.password)).rejects.toThrow(message);
  });

  it.each([
    ['a transport failure with its own text', async () => { throw new Error('Connection refused'); }, 'Connection refused'],
    ['no answer', async () => undefined, 'No response data from API: logout'],
    ['a body that is no JSON', async () => ({ ok: true, status: 200, json: async () => JSON.parse('<html>') }), 'No response data from API: logout'],
  ])('fails for %s', async (_, fetch, message) => {
    const api = createStremioApi({ fetch, base: () => 'http://127.0.0.1:9' });
    await expect(api.logoutStremio('k')).rejects.toThrow(message);
  });
});
