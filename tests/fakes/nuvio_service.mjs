// A loopback stand-in for the Nuvio account service. Paths:
//   POST auth/v1/token?grant_type=password        {email, password} -> {access_token, refresh_token, user}
//   POST auth/v1/signup                           {email, password} -> as sign-in (a new account)
//   POST auth/v1/token?grant_type=refresh_token   {refresh_token}   -> {access_token, refresh_token}; refresh
//        tokens rotate: each works once, a spent one is refused 400
//   POST auth/v1/logout                           -> 204; the access token stops working
//   GET  rest/v1/addons?profile_id=eq.P&order=sort_order.asc, rest/v1/plugins?... -> rows
//   POST rest/v1/rpc/<name>                       every call of the service's RPC table (see RPC below)
// Every request needs the header `apikey` (recorded); rest/ calls need a live
// "Bearer" access token, else 401. State is per profile: profiles (with PIN),
// addons, plugins, collections, library, watch progress with increasing event
// ids (a pushed entry with operation "delete" removes its key), and the
// settings and home-layout blobs. `script(path part, [status, ...])` answers
// the next calls whose path contains the part with those statuses (429 or 401
// runs) before the real answer. Each request is recorded with its path,
// method, body, apikey, token and start time (ms).
import { runWhenMain, serve } from './serve.mjs';

export const ACCOUNT = Object.freeze({ email: 'viewer@example.test', password: 'correct horse' });

const json = (status, value) => ({ status, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });
const noContent = () => ({ status: 204, headers: {}, body: '' });
const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
const PROFILE_FIELDS = ['profile_index', 'name', 'avatar_color_hex', 'uses_primary_addons', 'uses_primary_plugins', 'avatar_id', 'avatar_url'];

function parseBody(body) {
  if (body === undefined || body === null || body === '') return {};
  try {
    const value = JSON.parse(String(body));
    return value && typeof value === 'object' ? value : null;
  } catch {
    return null;
  }
}

const progressKey = (entry) => entry.progress_key ?? entry.video_id ?? entry.content_id;

/**
 * options: `account` ({email, password}), `profiles` (list; a profile may
 * carry `pin` beside `pin_enabled`), `perProfile` ({P: {addons, plugins,
 * collections, library, progress, settings, homeLayout}}).
 */
export function createNuvioService({ account = ACCOUNT, profiles = [{ profile_index: 1, name: 'Main', avatar_color_hex: '#00d4ff' }], perProfile = {} } = {}) {
  const accounts = new Map([[account.email, { password: account.password, id: 'user-1' }]]);
  const accessTokens = new Map();
  const refreshTokens = new Map();
  const scripted = [];
  let issued = 0;
  let eventId = 0;
  let profileList = clone(profiles);
  const data = new Map();
  const dataOf = (index) => {
    const key = Number(index);
    if (!data.has(key)) {
      data.set(key, {
        addons: [], plugins: [], collections: [], library: [], progress: new Map(), events: [], settings: null, homeLayout: null,
      });
    }
    return data.get(key);
  };
  for (const [index, given] of Object.entries(perProfile)) {
    const slot = dataOf(index);
    Object.assign(slot, clone({ ...given, progress: undefined }));
    slot.progress = new Map();
    for (const entry of given.progress ?? []) {
      eventId += 1;
      const stored = { ...clone(entry), event_id: eventId };
      slot.progress.set(progressKey(entry), stored);
      slot.events.push(stored);
    }
  }

  function issue(userId) {
    issued += 1;
    const access = `access-${issued}`;
    const refresh = `refresh-${issued}`;
    accessTokens.set(access, userId);
    refreshTokens.set(refresh, userId);
    return { access_token: access, refresh_token: refresh, token_type: 'bearer', expires_in: 3600 };
  }

  const publicProfile = (profile) => {
    const { pin: _pin, ...rest } = profile;
    return { pin_enabled: false, ...rest };
  };

  const RPC = {
    sync_pull_profiles: () => profileList.map(publicProfile),
    sync_push_profiles: (args) => {
      const pins = new Map(profileList.map((profile) => [profile.profile_index, profile]));
      profileList = (args.p_profiles ?? []).map((given) => {
        const known = pins.get(given.profile_index);
        const profile = Object.fromEntries(PROFILE_FIELDS.map((field) => [field, given[field] ?? null]));
        return known ? { ...profile, pin_enabled: known.pin_enabled, pin: known.pin } : profile;
      });
      return null;
    },
    sync_delete_profile_data: (args) => {
      profileList = profileList.filter((profile) => profile.profile_index !== args.p_profile_id);
      data.delete(Number(args.p_profile_id));
      return null;
    },
    verify_profile_pin: (args) => {
      const profile = profileList.find((entry) => entry.profile_index === args.p_profile_id);
      const unlocked = Boolean(profile) && (!profile.pin_enabled || String(profile.pin) === String(args.p_pin));
      return [{ unlocked, retry_after_seconds: 0, message: unlocked ? null : 'Incorrect PIN code' }];
    },
    sync_pull_collections: (args) => [{ collections_json: dataOf(args.p_profile_id).collections }],
    sync_push_addons: (args) => { dataOf(args.p_profile_id).addons = clone(args.p_addons ?? []); return null; },
    sync_push_plugins: (args) => { dataOf(args.p_profile_id).plugins = clone(args.p_plugins ?? []); return null; },
    sync_pull_library: (args) => {
      const offset = Number(args.p_offset ?? 0);
      return dataOf(args.p_profile_id).library.slice(offset, offset + Number(args.p_limit ?? 500));
    },
    sync_push_library: (args) => { dataOf(args.p_profile_id).library = clone(args.p_items ?? []); return null; },
    sync_get_watch_progress_delta_cursor: (args) => dataOf(args.p_profile_id).events.at(-1)?.event_id ?? 0,
    sync_pull_watch_progress_delta: (args) => dataOf(args.p_profile_id).events
      .filter((entry) => entry.event_id > Number(args.p_since_event_id ?? 0))
      .slice(0, Number(args.p_limit ?? 900)),
    sync_pull_watch_progress: (args) => [...dataOf(args.p_profile_id).progress.values()]
      .sort((a, b) => (b.last_watched ?? 0) - (a.last_watched ?? 0))
      .slice(0, Number(args.p_limit ?? 500))
      .map(({ event_id: _id, operation: _op, ...entry }) => entry),
    sync_push_watch_progress: (args) => {
      const slot = dataOf(args.p_profile_id);
      for (const entry of args.p_entries ?? []) {
        eventId += 1;
        const event = { ...clone(entry), event_id: eventId, operation: entry.operation ?? 'upsert' };
        if (event.operation === 'delete') slot.progress.delete(progressKey(entry));
        else slot.progress.set(progressKey(entry), event);
        slot.events.push(event);
      }
      return null;
    },
    sync_pull_profile_settings_blob: (args) => {
      const { settings } = dataOf(args.p_profile_id);
      return settings ? [{ settings_json: settings }] : [];
    },
    sync_push_profile_settings_blob: (args) => { dataOf(args.p_profile_id).settings = clone(args.p_settings_json); return null; },
    sync_pull_home_catalog_settings: (args) => {
      const { homeLayout } = dataOf(args.p_profile_id);
      return homeLayout ? [{ settings_json: homeLayout }] : [];
    },
    sync_push_home_catalog_settings: (args) => { dataOf(args.p_profile_id).homeLayout = clone(args.p_settings_json); return null; },
  };

  function scriptedAnswer(path) {
    const index = scripted.findIndex((entry) => path.includes(entry.part) && entry.statuses.length > 0);
    if (index < 0) return null;
    const status = scripted[index].statuses.shift();
    if (scripted[index].statuses.length === 0) scripted.splice(index, 1);
    return json(status, { msg: status === 429 ? 'Too many requests' : 'JWT expired', code: status });
  }

  const fake = {
    origin: '',
    requests: [],
    accessTokens,
    refreshTokens,
    get profiles() { return profileList; },
    dataOf,
    /** The next calls whose path contains `part` answer these statuses, in order. */
    script(part, statuses) {
      scripted.push({ part, statuses: [...statuses] });
    },
    /** Tokens that work without a sign-in, for tests that start signed in. */
    openSession() {
      return issue(accounts.get(account.email).id);
    },
    /** Ends every access token, as their expiry does; refresh tokens stay. */
    expireAccessTokens() {
      accessTokens.clear();
    },
    handle({ path, query = {}, method = 'GET', headers = {}, body }) {
      const search = new URLSearchParams(query).toString();
      const full = `${path.replace(/^\/+/, '')}${search ? `?${search}` : ''}`;
      const token = /^Bearer (.+)$/.exec(headers.authorization ?? '')?.[1] ?? null;
      const args = parseBody(body);
      fake.requests.push({ path: full, method, body: args, apikey: headers.apikey ?? null, token, at: Date.now() });
      if (!headers.apikey) return json(401, { msg: 'No API key found in request' });
      if (!args) return json(400, { msg: 'Malformed JSON' });
      const forced = scriptedAnswer(full);
      if (forced) return forced;
      return route(full, method, token, args, query);
    },
  };

  function route(path, method, token, args, query) {
    if (path.startsWith('auth/v1/token') && query.grant_type === 'password') {
      const known = accounts.get(args.email);
      if (!known || known.password !== args.password) return json(400, { error_description: 'Invalid login credentials' });
      return json(200, { ...issue(known.id), user: { id: known.id, email: args.email } });
    }
    if (path.startsWith('auth/v1/token') && query.grant_type === 'refresh_token') {
      const userId = refreshTokens.get(args.refresh_token);
      if (!userId) return json(400, { error_description: 'Invalid Refresh Token: Already Used' });
      refreshTokens.delete(args.refresh_token);
      return json(200, issue(userId));
    }
    if (path === 'auth/v1/signup') {
      if (!args.email || !args.password) return json(422, { msg: 'Signup requires a valid password' });
      if (accounts.has(args.email)) return json(422, { msg: 'User already registered' });
      const id = `user-${accounts.size + 1}`;
      accounts.set(args.email, { password: args.password, id });
      return json(200, { ...issue(id), user: { id, email: args.email } });
    }
    if (path === 'auth/v1/logout') {
      if (token) accessTokens.delete(token);
      return noContent();
    }
    if (!path.startsWith('rest/v1/')) return json(404, { msg: 'Not found' });
    if (!token || !accessTokens.has(token)) return json(401, { msg: 'JWT expired', code: 401 });
    const table = /^rest\/v1\/(addons|plugins)\?/.exec(path);
    if (table && method === 'GET') {
      const profile = /^eq\.(\d+)$/.exec(query.profile_id ?? '')?.[1];
      const rows = profile ? dataOf(profile)[table[1]] : [];
      return json(200, [...rows].sort((a, b) => (a.sort_order ?? 0) - (b.sort_order ?? 0)));
    }
    const rpc = /^rest\/v1\/rpc\/([a-z_]+)$/.exec(path);
    if (!rpc || method !== 'POST' || !RPC[rpc[1]]) return json(404, { msg: `Unknown call ${path}` });
    const value = RPC[rpc[1]](args);
    return value === null ? noContent() : json(200, value);
  }

  return fake;
}

/** Serves a new fake on a loopback port -> {fake, port, url, close}. */
export async function startNuvioService(options) {
  const fake = createNuvioService(options);
  const server = await serve(fake);
  return { fake, ...server };
}

runWhenMain(import.meta.url, startNuvioService);
