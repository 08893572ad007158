// @vitest-environment node
// The client, the calls and the account store against the loopback service fake.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACCOUNT, createNuvioService } from '../../../../tests/fakes/nuvio_service.mjs';
import { fetchFrom } from '../../test/fakeShellFetch.js';
import { createNuvioApi } from './api.js';
import { createNuvioAuthStore } from './authStore.js';
import { createNuvioClient } from './client.js';

function memoryVault() {
  const map = new Map();
  return { map, get: async (key) => map.get(key) ?? null, put: async (key, value) => { if (value === null) map.delete(key); else map.set(key, value); return true; } };
}

function memoryStorage() {
  const map = new Map();
  return {
    get length() { return map.size; },
    key: (i) => [...map.keys()][i] ?? null,
    getItem: (key) => map.get(key) ?? null,
    setItem: (key, value) => map.set(key, String(value)),
    removeItem: (key) => map.delete(key),
  };
}

function setup(options) {
  const service = createNuvioService(options);
  const { fetch } = fetchFrom(service);
  let tokens = null;
  const client = createNuvioClient({
    fetch,
    connection: () => ({ base: 'http://127.0.0.1:9', key: 'anon-key' }),
    random: () => 0,
    tokens: {
      current: () => tokens.current(), refreshToken: () => tokens.refreshToken(),
      replaced: (pair) => tokens.replaced(pair), expired: () => tokens.expired(),
    },
  });
  const api = createNuvioApi(client.request);
  const links = { addons: { pullAddons: vi.fn(async () => {}), clearStore: vi.fn() }, collections: { setCollections: vi.fn() }, plugins: null };
  const auth = createNuvioAuthStore({ api, client, vault: memoryVault(), storage: memoryStorage(), links: () => links, t: (key) => key });
  ({ tokens } = auth);
  return { service, api, store: auth.store };
}

// Runs `work` while the fake clock moves on, so spaced and retried calls go.
async function settle(work) {
  const run = Promise.resolve().then(work).then((value) => ({ value }), (error) => ({ error }));
  await vi.runAllTimersAsync();
  return run;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(5_000_000);
});
afterEach(() => vi.useRealTimers());

const PROFILES = [
  { profile_index: 1, name: 'Main', avatar_color_hex: '#00d4ff' },
  { profile_index: 2, name: 'Locked', avatar_color_hex: '#ff007f', pin_enabled: true, pin: '4321' },
];

describe('the Nuvio account against the service', () => {
  it('signs in, unlocks a PIN profile and syncs it, sending the service key with every request', async () => {
    const { service, store } = setup({
      profiles: PROFILES,
      perProfile: { 2: { settings: { version: 3, features: { tmdb_settings: { apiKey: 'k' } } }, collections: [{ id: 'c1' }] } },
    });
    const signIn = await settle(() => store.getState().login(ACCOUNT.email, ACCOUNT.password));
    expect(signIn.error).toBeUndefined();
    expect(store.getState().profiles.map((profile) => [profile.profile_index, profile.pin_enabled])).toEqual([[1, false], [2, true]]);
    expect((await settle(() => store.getState().selectProfile(2, '1111'))).error.message).toBe('Incorrect PIN code');
    expect((await settle(() => store.getState().selectProfile(2, '4321'))).value).toBe(true);
    await settle(() => store.getState().syncNow());
    expect(store.getState().settings.features.tmdb_settings.apiKey).toBe('k');
    expect(store.getState().lastSyncTime).not.toBeNull();
    expect(new Set(service.requests.map((request) => request.apikey))).toEqual(new Set(['anon-key']));
    const rpcStarts = service.requests.filter((request) => request.path.includes('rpc/')).map((request) => request.at);
    expect(rpcStarts.slice(1).every((at, i) => at - rpcStarts[i] >= 500)).toBe(true);
  });

  it('refreshes expired tokens once for calls failing together, and waits out scripted 429s', async () => {
    const { service, api, store } = setup();
    const signIn = await settle(() => store.getState().login(ACCOUNT.email, ACCOUNT.password));
    expect(signIn.error).toBeUndefined();
    service.expireAccessTokens();
    service.script('rest/v1/plugins', [429, 429]);
    const token = store.getState().token;
    const { value } = await settle(() => Promise.all([
      api.pullAddons(token, 1), api.pullPlugins(token, 1), api.pullAddons(token, 2),
    ]));
    expect(value).toEqual([[], [], []]);
    expect(service.requests.filter((request) => request.path.includes('grant_type=refresh_token'))).toHaveLength(1);
    expect(store.getState().token).not.toBe(token);
    expect(store.getState().user).not.toBeNull();
  });

  it('keeps watch progress by key with increasing event ids, a "delete" removing its key', async () => {
    const { api, store } = setup();
    const signIn = await settle(() => store.getState().login(ACCOUNT.email, ACCOUNT.password));
    expect(signIn.error).toBeUndefined();
    const token = store.getState().token;
    const entry = (key, position) => ({ content_id: key, content_type: 'movie', video_id: key, position, duration: 100, progress_key: key });
    await settle(() => api.pushProgress(token, 1, [entry('tt1', 10), entry('tt2', 20)]));
    const cursor = (await settle(() => api.progressCursor(token, 1))).value;
    await settle(() => api.pushProgress(token, 1, [{ ...entry('tt1', 0), operation: 'delete' }]));
    const delta = (await settle(() => api.progressDelta(token, 1, cursor))).value;
    expect(delta.map((event) => [event.progress_key, event.operation, event.event_id > cursor])).toEqual([['tt1', 'delete', true]]);
    const all = (await settle(() => api.pullProgress(token, 1, 100))).value;
    expect(all.map((item) => item.progress_key)).toEqual(['tt2']);
  });
});
