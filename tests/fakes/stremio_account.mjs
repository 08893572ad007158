// A loopback stand-in for the Stremio account API. Every call is a POST of a
// JSON body to /api/<method>, answered {result} or {error: {message, code}}:
//   login               {email, password}      -> {authKey, user}; a wrong pair is an error answer
//   logout              {authKey}              -> {success}; the key stops working
//   datastoreMeta       {authKey, collection}  -> [[_id, _mtime], ...] of every library item
//   datastoreGet        {authKey, collection, ids, all} -> the items with those ids
//   datastorePut        {authKey, collection, changes}  -> {success}; each change replaces its item
//   addonCollectionGet  {authKey, type}        -> {addons}
//   addonCollectionSet  {authKey, type, addons} -> {success}; the collection is replaced
// Items and addons are state: what is put is what the next get answers. An
// unknown or signed-out key is an error answer. `failNext(method, answer)`
// makes the next call of that method answer {status} (an HTTP failure) or
// {error} (an error answer) once. Every call is recorded with its body.
import { runWhenMain, serve } from './serve.mjs';

export const ACCOUNT = Object.freeze({ email: 'viewer@example.test', password: 'correct horse', fullname: 'Vera Viewer' });

const json = (status, value) => ({ status, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });
const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

function parseBody(body) {
  if (body === undefined || body === null || body === '') return {};
  if (typeof body === 'object') return body;
  try {
    const value = JSON.parse(String(body));
    return value && typeof value === 'object' ? value : null;
  } catch {
    return null;
  }
}

/**
 * options: `account` ({email, password, fullname}), `library` (items),
 * `addons` (the collection: [{transportUrl, transportName, manifest, flags}]).
 */
export function createStremioAccountServer({ account = ACCOUNT, library = [], addons = [] } = {}) {
  const items = new Map(library.map((item) => [item._id, clone(item)]));
  const sessions = new Set();
  const failures = new Map();
  let sessionNumber = 0;
  let collection = clone(addons);

  const fake = {
    origin: '',
    requests: [],
    items,
    get addons() {
      return collection;
    },
    set addons(list) {
      collection = clone(list);
    },
    sessions,
    failNext(method, answer) {
      failures.set(method, answer);
    },
    /** A key that works without a login, for tests that start signed in. */
    openSession() {
      sessionNumber += 1;
      const key = `session-${sessionNumber}`;
      sessions.add(key);
      return key;
    },
    handle({ path, method = 'GET', body }) {
      const match = /^\/api\/([A-Za-z]+)$/.exec(path);
      if (!match) return json(404, { error: { message: 'Not found', code: 404 } });
      if (method !== 'POST') return json(405, { error: { message: 'Method not allowed', code: 405 } });
      const name = match[1];
      const args = parseBody(body);
      fake.requests.push({ method: name, body: args });
      if (!args) return json(400, { error: { message: 'Malformed JSON', code: 400 } });
      const failure = failures.get(name);
      if (failure) {
        failures.delete(name);
        if (failure.status) return json(failure.status, { error: { message: 'Server failure', code: failure.status } });
        return json(200, { error: failure.error });
      }
      return answer(name, args);
    },
  };

  const signedIn = (args) => typeof args.authKey === 'string' && sessions.has(args.authKey);

  function answer(name, args) {
    if (name === 'login') {
      if (args.email !== account.email || args.password !== account.password) {
        return json(200, { error: { message: 'Wrong email or password', code: 2 } });
      }
      const authKey = fake.openSession();
      return json(200, { result: { authKey, user: { _id: 'user-1', email: account.email, fullname: account.fullname } } });
    }
    if (!signedIn(args)) return json(200, { error: { message: 'Session does not exist', code: 1 } });
    switch (name) {
      case 'logout':
        sessions.delete(args.authKey);
        return json(200, { result: { success: true } });
      case 'datastoreMeta':
        return json(200, { result: [...items.values()].map((item) => [item._id, item._mtime ?? null]) });
      case 'datastoreGet': {
        const ids = Array.isArray(args.ids) && args.ids.length > 0 ? args.ids : [...items.keys()];
        return json(200, { result: ids.filter((id) => items.has(id)).map((id) => items.get(id)) });
      }
      case 'datastorePut':
        for (const change of Array.isArray(args.changes) ? args.changes : []) {
          if (change && typeof change._id === 'string') items.set(change._id, clone(change));
        }
        return json(200, { result: { success: true } });
      case 'addonCollectionGet':
        return json(200, { result: { addons: collection, lastModified: null } });
      case 'addonCollectionSet':
        collection = clone(Array.isArray(args.addons) ? args.addons : []);
        return json(200, { result: { success: true } });
      default:
        return json(200, { error: { message: `Unknown method ${name}`, code: 404 } });
    }
  }

  return fake;
}

/** Serves a new fake on a loopback port -> {fake, port, url, close}. */
export async function startStremioAccountServer(options) {
  const fake = createStremioAccountServer(options);
  const server = await serve(fake);
  return { fake, ...server };
}

runWhenMain(import.meta.url, startStremioAccountServer);
