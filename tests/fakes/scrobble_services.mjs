// A loopback stand-in for the two scrobbling services and the poster service,
// one server for all three: Trakt at the root, Simkl under /simkl, posters
// under /posters (point the `trakt`, `simkl` and `posters` endpoints there).
//   Trakt  POST /oauth/device/code {client_id}      -> the device code
//          POST /oauth/device/token {code, ...}     -> 400 until `approveDevice()`, then the tokens
//          POST /oauth/token {grant_type refresh_token, refresh_token, ...} -> new tokens
//          POST /scrobble/<action>                   -> 201 with the body echoed
//          GET  /sync/playback, /users/me/..., /movies/..., /shows/..., /recommendations/...
//               -> `catalogs[path]` (an empty list when not set)
//          GET  /users/me/lists, /users/me/lists/<slug>/items -> `lists`, `listItems[slug]`
//   Simkl  GET  /simkl/oauth/pin?client_id=...      -> the PIN
//          GET  /simkl/oauth/pin/<code>             -> {result: "KO"} until `approvePin()`, then the token
//          POST /simkl/scrobble/<action>            -> 201
//   Posters GET /posters/poster/medium/<imdb id>/img -> a tiny PNG
// Trakt calls check `trakt-api-key`, authorised ones the access token; Simkl
// calls check `client_id` and, for scrobbles, the token; a refused check is
// 401. `cue(path, ...answers)` makes the next calls of a path (without the
// /simkl prefix for Trakt, with it for Simkl) answer {status, body} in turn,
// for 401, 410, 429 or 503 on cue. Every call is recorded.
import { runWhenMain, serve } from './serve.mjs';

export const TRAKT_APP = Object.freeze({ clientId: 'a'.repeat(64), clientSecret: 'b'.repeat(64) });
export const SIMKL_APP = Object.freeze({ clientId: 'c'.repeat(64) });
export const DEVICE = Object.freeze({ deviceCode: 'device-code-1', userCode: 'KEMRA123' });
export const PIN = Object.freeze({ userCode: 'PIN42' });

const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000'
  + '1f15c4890000000d49444154789c6360000002000100ffff03000006000557bfabd40000000049454e44ae426082', 'hex');

const json = (status, value) => ({ status, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });

function parseBody(body) {
  if (body === undefined || body === null || body === '') return {};
  try {
    const value = JSON.parse(String(body));
    return value && typeof value === 'object' ? value : {};
  } catch {
    return {};
  }
}

const CATALOGUE_PATH = /^\/(sync\/playback|users\/me\/(watchlist|history|collection\/(movies|shows))|recommendations\/(movies|shows)|(movies|shows)\/(trending|popular|watched|anticipated))$/;

/** options: `expiresIn` and `interval` of the codes (seconds), `tokenLifetime` (seconds). */
export function createScrobbleServices({ expiresIn = 600, interval = 5, tokenLifetime = 7_776_000 } = {}) {
  const cues = new Map();
  let tokenNumber = 0;
  const tokens = { access: null, refresh: null };
  const fake = {
    origin: '',
    requests: [],
    deviceApproved: false,
    pinApproved: false,
    simklToken: 'simkl-token-1',
    catalogs: {},
    lists: [],
    listItems: {},
    tokens,
    /** The user entered the device code on Trakt. */
    approveDevice() {
      fake.deviceApproved = true;
    },
    approvePin() {
      fake.pinApproved = true;
    },
    /** Tokens that work without linking, for tests that start linked. */
    issueTokens() {
      tokenNumber += 1;
      tokens.access = `trakt-access-${tokenNumber}`;
      tokens.refresh = `trakt-refresh-${tokenNumber}`;
      return { access_token: tokens.access, refresh_token: tokens.refresh, expires_in: tokenLifetime, created_at: 0 };
    },
    cue(path, ...answers) {
      cues.set(path, [...(cues.get(path) ?? []), ...answers]);
    },
    /** The recorded calls of one service ("trakt", "simkl", "posters"), optionally of one path. */
    calls(service, path) {
      return fake.requests.filter((call) => call.service === service && (path === undefined || call.path === path));
    },
    handle({ method = 'GET', path, query = {}, headers = {}, body }) {
      const lower = Object.fromEntries(Object.entries(headers).map(([name, value]) => [name.toLowerCase(), String(value)]));
      let service = 'trakt';
      let local = path;
      if (path.startsWith('/simkl/')) [service, local] = ['simkl', path.slice('/simkl'.length)];
      else if (path.startsWith('/posters/')) [service, local] = ['posters', path.slice('/posters'.length)];
      const args = parseBody(body);
      fake.requests.push({ service, method, path: local, query, headers: lower, body: args });
      const cued = cues.get(path)?.shift();
      if (cued) return json(cued.status, cued.body ?? { error: `cued ${cued.status}` });
      if (service === 'posters') return posters(local);
      if (service === 'simkl') return simkl(method, local, query, lower);
      return trakt(method, local, lower, args);
    },
  };

  function posters(path) {
    if (!/^\/poster\/medium\/tt\d+\/img$/.test(path)) return json(404, { error: 'Not found' });
    return { status: 200, headers: { 'Content-Type': 'image/png' }, body: PNG };
  }

  function trakt(method, path, headers, args) {
    if (headers['trakt-api-key'] !== TRAKT_APP.clientId || headers['trakt-api-version'] !== '2') {
      return json(401, { error: 'invalid_api_key' });
    }
    if (method === 'POST' && path === '/oauth/device/code') {
      return json(200, {
        device_code: DEVICE.deviceCode, user_code: DEVICE.userCode,
        verification_url: `${fake.origin}/activate`, expires_in: expiresIn, interval,
      });
    }
    if (method === 'POST' && path === '/oauth/device/token') {
      if (args.code !== DEVICE.deviceCode || args.client_secret !== TRAKT_APP.clientSecret) return json(401, { error: 'invalid_client' });
      if (!fake.deviceApproved) return json(400, { error: 'authorization_pending' });
      fake.deviceApproved = false;
      return json(200, fake.issueTokens());
    }
    if (method === 'POST' && path === '/oauth/token') {
      if (args.grant_type !== 'refresh_token' || !tokens.refresh || args.refresh_token !== tokens.refresh
        || args.client_secret !== TRAKT_APP.clientSecret) {
        return json(401, { error: 'invalid_grant' });
      }
      return json(200, fake.issueTokens());
    }
    if (!tokens.access || headers.authorization !== `Bearer ${tokens.access}`) return json(401, { error: 'invalid_token' });
    const scrobble = /^\/scrobble\/(start|pause|stop)$/.exec(path);
    if (method === 'POST' && scrobble) return json(201, { id: fake.requests.length, action: scrobble[1], ...args });
    if (method === 'GET' && CATALOGUE_PATH.test(path)) return json(200, fake.catalogs[path] ?? []);
    if (method === 'GET' && path === '/users/me/lists') return json(200, fake.lists);
    const list = /^\/users\/me\/lists\/([^/]+)\/items$/.exec(path);
    if (method === 'GET' && list) return json(200, fake.listItems[decodeURIComponent(list[1])] ?? []);
    return json(404, { error: 'Not found' });
  }

  function simkl(method, path, query, headers) {
    if (query.client_id !== SIMKL_APP.clientId) return json(401, { error: 'client_id_failed' });
    if (method === 'GET' && path === '/oauth/pin') {
      return json(200, {
        result: 'OK', device_code: 'simkl-device', user_code: PIN.userCode,
        verification_url: `${fake.origin}/simkl/pin`, expires_in: expiresIn, interval,
      });
    }
    if (method === 'GET' && path === `/oauth/pin/${PIN.userCode}`) {
      if (!fake.pinApproved) return json(200, { result: 'KO', message: 'Authorization pending' });
      return json(200, { result: 'OK', access_token: fake.simklToken });
    }
    if (headers.authorization !== `Bearer ${fake.simklToken}`) return json(401, { error: 'user_token_failed' });
    if (method === 'POST' && /^\/scrobble\/(start|pause|stop)$/.test(path)) return json(201, { action: path.split('/')[2] });
    return json(404, { error: 'Not found' });
  }

  return fake;
}

/** Serves a new fake on a loopback port -> {fake, port, url, close}. */
export async function startScrobbleServices(options) {
  const fake = createScrobbleServices(options);
  const server = await serve(fake);
  return { fake, ...server };
}

runWhenMain(import.meta.url, startScrobbleServices);
