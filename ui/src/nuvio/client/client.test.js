import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createNuvioClient, rateLimitDelay, USER_AGENT } from './client.js';
import { createNuvioApi, readCursor } from './api.js';

const answer = (status, value) => ({
  ok: status >= 200 && status < 300,
  status,
  text: async () => (value === undefined ? '' : JSON.stringify(value)),
});

// A scripted service: `script(path, token)` -> [status, body]; every call is recorded.
function fakeService(script) {
  const calls = [];
  const fetch = vi.fn(async (url, options) => {
    const path = url.slice('https://svc.test/'.length);
    const token = options.headers.Authorization?.slice('Bearer '.length) ?? null;
    const body = options.body === undefined ? undefined : JSON.parse(options.body);
    calls.push({ path, token, body, at: Date.now(), headers: options.headers });
    const [status, value] = await script(path, token, body);
    return answer(status, value);
  });
  return { fetch, calls };
}

function tokenHolder({ access = 'a1', refresh = 'r1' } = {}) {
  const state = { access, refresh, expired: 0 };
  return {
    state,
    current: () => state.access,
    refreshToken: () => state.refresh,
    replaced: async ({ accessToken, refreshToken }) => {
      state.access = accessToken;
      state.refresh = refreshToken;
    },
    expired: async () => {
      state.expired += 1;
      state.access = null;
      state.refresh = null;
    },
  };
}

const make = (service, tokens = tokenHolder(), random = () => 0) => createNuvioClient({
  fetch: service.fetch, connection: () => ({ base: 'https://svc.test', key: 'anon-key' }), tokens, random,
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
});
afterEach(() => vi.useRealTimers());

describe('the Nuvio request', () => {
  it('sends the service key, JSON headers, the user agent and the token', async () => {
    const service = fakeService(() => [200, { ok: true }]);
    await make(service).request('POST', 'auth/v1/logout', undefined, 'tok');
    expect(service.calls[0].headers).toEqual({
      apikey: 'anon-key', 'Content-Type': 'application/json', Accept: 'application/json', 'User-Agent': USER_AGENT,
      Authorization: 'Bearer tok',
    });
  });

  it.each([
    [{ msg: 'Invalid login credentials' }, 'Invalid login credentials'],
    [{ error_description: 'bad grant' }, 'bad grant'],
    [{ error: { message: 'nested' } }, 'nested'],
    [{}, 'API HTTP 400 for auth/v1/signup'],
  ])('fails a 400 answer %j with %s and its status', async (body, text) => {
    const service = fakeService(() => [400, body]);
    const failure = await make(service).request('POST', 'auth/v1/signup', {}).catch((error) => error);
    expect([failure.message, failure.status]).toEqual([text, 400]);
  });

  it('reads a blank success as an empty object', async () => {
    const service = fakeService(() => [204, undefined]);
    await expect(make(service).request('POST', 'auth/v1/logout')).resolves.toEqual({});
  });
});

describe('the read cache', () => {
  it('sends identical pulls within 120 s once, again after a save or once the entry aged', async () => {
    const service = fakeService(() => [200, [{ profile_index: 1 }]]);
    const client = make(service);
    const pull = () => client.request('POST', 'rest/v1/rpc/sync_pull_profiles', {}, 'a1');
    const [first, second] = await Promise.all([pull(), vi.runAllTimersAsync().then(pull)]);
    expect(second).toBe(first);
    expect(service.calls).toHaveLength(1);

    await vi.advanceTimersByTimeAsync(119_000);
    await pull();
    expect(service.calls).toHaveLength(1);

    const save = client.request('POST', 'rest/v1/rpc/sync_push_profiles', { p_profiles: [] }, 'a1');
    await vi.runAllTimersAsync();
    await save;
    const third = pull();
    await vi.runAllTimersAsync();
    await third;
    expect(service.calls.map((call) => call.path)).toEqual([
      'rest/v1/rpc/sync_pull_profiles', 'rest/v1/rpc/sync_push_profiles', 'rest/v1/rpc/sync_pull_profiles',
    ]);

    await vi.advanceTimersByTimeAsync(121_000);
    const aged = pull();
    await vi.runAllTimersAsync();
    await aged;
    expect(service.calls).toHaveLength(4);
  });

  it('keys entries by body and token, and drops a failed answer', async () => {
    let fail = true;
    const service = fakeService(() => (fail ? [500, {}] : [200, []]));
    const client = make(service);
    const get = (token) => client.request('GET', 'rest/v1/addons?profile_id=eq.1&order=sort_order.asc', undefined, token);
    await expect(get('a1')).rejects.toThrow('API HTTP 500');
    fail = false;
    await get('a1');
    await get('a1');
    await get('other');
    expect(service.calls.map((call) => call.token)).toEqual(['a1', 'a1', 'other']);
  });
});

describe('the RPC spacing', () => {
  it('starts "rpc/" calls 500 ms apart, other calls at once', async () => {
    const service = fakeService(() => [200, {}]);
    const client = make(service);
    const runs = [
      client.request('POST', 'rest/v1/rpc/sync_push_library', { n: 1 }, 'a1'),
      client.request('POST', 'rest/v1/rpc/sync_push_addons', { n: 2 }, 'a1'),
      client.request('POST', 'auth/v1/logout', undefined, 'a1'),
      client.request('POST', 'rest/v1/rpc/sync_push_plugins', { n: 3 }, 'a1'),
    ];
    await vi.runAllTimersAsync();
    await Promise.all(runs);
    const starts = Object.fromEntries(service.calls.map((call) => [call.path, call.at - 1_000_000]));
    expect(starts).toEqual({
      'rest/v1/rpc/sync_push_library': 0,
      'auth/v1/logout': 0,
      'rest/v1/rpc/sync_push_addons': 500,
      'rest/v1/rpc/sync_push_plugins': 1000,
    });
  });
});

describe('rate-limit retries', () => {
  it.each([
    [3, 'succeeds', [1500, 3000, 6000]],
    [4, 'fails', [1500, 3000, 6000]],
  ])('after %i answers 429 the call %s, waiting the doubling delays', async (limited, outcome, waits) => {
    let count = 0;
    const service = fakeService(() => {
      count += 1;
      return count <= limited ? [429, { msg: 'slow down' }] : [200, { done: true }];
    });
    const run = make(service).request('POST', 'auth/v1/logout').then((value) => value, (error) => error);
    await vi.runAllTimersAsync();
    const result = await run;
    if (outcome === 'succeeds') expect(result).toEqual({ done: true });
    else expect([result.message, result.status]).toEqual(['slow down', 429]);
    const at = service.calls.map((call) => call.at);
    expect(at.slice(1).map((time, i) => time - at[i])).toEqual(waits);
  });

  it('adds up to 300 ms at random and never waits more than 6 s', () => {
    expect([rateLimitDelay(1, 0.999), rateLimitDelay(2, 0.5), rateLimitDelay(3, 0), rateLimitDelay(3, 0.9)])
      .toEqual([1799, 3150, 6000, 6000]);
  });
});

describe('the token refresh', () => {
  it('refreshes once for three calls failing together and repeats each with the new token', async () => {
    const tokens = tokenHolder();
    let refreshes = 0;
    const service = fakeService(async (path, token, body) => {
      if (path.startsWith('auth/v1/token')) {
        refreshes += 1;
        // Rotating refresh tokens: the spent one is refused.
        if (body.refresh_token !== 'r1') return [400, { msg: 'refresh token already used' }];
        return [200, { access_token: 'a2', refresh_token: 'r2' }];
      }
      return token === 'a2' ? [200, { path }] : [401, { msg: 'JWT expired' }];
    });
    const client = make(service, tokens);
    const paths = ['rest/v1/addons?profile_id=eq.1', 'rest/v1/plugins?profile_id=eq.1', 'rest/v1/addons?profile_id=eq.2'];
    const runs = Promise.all(paths.map((path) => client.request('GET', path, undefined, 'a1')));
    await vi.runAllTimersAsync();
    expect((await runs).map((result) => result.path)).toEqual(paths);
    expect(refreshes).toBe(1);
    expect(tokens.state).toEqual({ access: 'a2', refresh: 'r2', expired: 0 });
    const refresh = service.calls.find((call) => call.path.startsWith('auth/v1/token'));
    expect([refresh.token, refresh.body]).toEqual([null, { refresh_token: 'r1' }]);
  });

  it.each([
    ['no refresh token', null, 0, 0, { access: 'a1', refresh: null, expired: 0 }],
    ['a failing refresh', 'r1', 1, 1, { access: null, refresh: null, expired: 1 }],
  ])('with %s the first 401 passes on', async (_case, refresh, refreshCalls, signOuts, after) => {
    const tokens = tokenHolder({ refresh });
    const service = fakeService((path) => (path.startsWith('auth/v1/token') ? [400, {}] : [401, { msg: 'JWT expired' }]));
    const run = make(service, tokens).request('POST', 'rest/v1/rpc/sync_push_library', {}, 'a1').catch((error) => error);
    await vi.runAllTimersAsync();
    const error = await run;
    expect([error.message, error.status]).toEqual(['JWT expired', 401]);
    expect(service.calls.filter((call) => call.path.startsWith('auth/v1/token'))).toHaveLength(refreshCalls);
    expect(tokens.state.expired).toBe(signOuts);
    expect(tokens.state).toEqual(after);
  });
});

describe('the calls', () => {
  it.each([
    [[7], 7], [{ cursor: 12 }, 12], ['15', 15], [3, 3], [{ cursor: 'x' }, 0], [[], 0],
  ])('reads the progress cursor %j as %i', (value, cursor) => {
    expect(readCursor(value)).toBe(cursor);
  });

  it('answers the PIN check, collections and blobs from their first element', async () => {
    const answers = {
      'rest/v1/rpc/verify_profile_pin': [],
      'rest/v1/rpc/sync_pull_collections': [{ collections_json: [{ id: 'c' }] }],
      'rest/v1/rpc/sync_pull_profile_settings_blob': [],
    };
    const service = fakeService((path) => [200, answers[path]]);
    const api = createNuvioApi(make(service).request);
    const results = Promise.all([
      api.verifyPin('a1', 2, '1234'), api.pullCollections('a1', 2), api.pullSettings('a1', 2),
    ]);
    await vi.runAllTimersAsync();
    expect(await results).toEqual([{ unlocked: false, retry_after_seconds: 0, message: null }, [{ id: 'c' }], null]);
    expect(service.calls.map((call) => call.body)).toEqual([
      { p_profile_id: 2, p_pin: '1234' }, { p_profile_id: 2 }, { p_profile_id: 2, p_platform: 'desktop' },
    ]);
  });
});
