// The Nuvio service client: one request form and the pipeline every call goes
// through: a 120 s read cache shared while pending, 500 ms spacing of the
// remote procedure calls, retries of rate-limited answers and a token refresh
// on a 401. Request and answer bodies are never logged: they carry tokens.
import { shellFetch } from '../../platform/shellFetch.js';
import { mapBackendError } from '../../i18n/mapBackendError.js';
import { nuvioConnection } from './connection.js';

export const USER_AGENT = 'NuvioDesktop/0.1.22-alpha';
export const READ_CACHE_MS = 120_000;
export const RPC_SPACING_MS = 500;
export const RATE_LIMIT_RETRIES = 3;
const REQUEST_TIMEOUT_MS = 30_000;
// A library or progress pull of a few thousand entries.
const MAX_BODY_BYTES = 16 * 1024 * 1024;
const REFRESH_PATH = 'auth/v1/token?grant_type=refresh_token';
const CACHED_CALLS = ['rpc/sync_pull_', 'rpc/sync_get_', 'rpc/get_'];

const messageOf = (error) => (typeof error === 'string' ? error : String(error?.message ?? error ?? ''));

/** The n-th wait (1-based) after a 429 answer; `random` in [0, 1). */
export const rateLimitDelay = (n, random) => Math.min(1500 * 2 ** (n - 1) + Math.floor(random * 300), 6000);

function statusError(status, path, answer) {
  const text = answer?.msg || answer?.error_description || answer?.error?.message || `API HTTP ${status} for ${path}`;
  const error = new Error(String(text));
  error.status = status;
  return error;
}

function parseAnswer(text) {
  if (typeof text !== 'string' || text.trim() === '') return {};
  return JSON.parse(text);
}

/**
 * deps: `fetch` (the shell's, (url, options) -> Response), `connection` ()
 * -> {base, key}, `tokens` ({refreshToken() -> text|null, current() ->
 * access token|null, replaced({accessToken, refreshToken}), expired()}),
 * `now`, `random`, `wait` (ms) -> promise.
 *
 * Answers {request(method, path, body?, token?), clearCache()}.
 */
export function createNuvioClient({
  fetch = shellFetch,
  connection = () => nuvioConnection(),
  tokens = null,
  now = () => Date.now(),
  random = Math.random,
  wait = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); }),
} = {}) {
  const cache = new Map();
  let lastRpcStart = -Infinity;
  let rpcQueue = Promise.resolve();
  let refreshing = null;

  async function send(method, path, body, token) {
    const { base, key } = connection();
    const headers = {
      apikey: key, 'Content-Type': 'application/json', Accept: 'application/json', 'User-Agent': USER_AGENT,
    };
    if (token) headers.Authorization = `Bearer ${token}`;
    let response;
    try {
      response = await fetch(`${base}/${path}`, {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
        timeout: REQUEST_TIMEOUT_MS,
        maxBodyBytes: MAX_BODY_BYTES,
      });
    } catch (error) {
      const text = messageOf(error);
      throw new Error(mapBackendError(text) || text);
    }
    if (!response) throw new Error(`No response data from Nuvio API: ${path}`);
    const text = await response.text();
    let answer;
    try {
      answer = parseAnswer(text);
    } catch (error) {
      if (!response.ok) throw statusError(response.status, path, null);
      throw error;
    }
    if (!response.ok) throw statusError(response.status, path, answer);
    return answer;
  }

  // Starts are spaced, not serialised: a slow call does not hold back the next.
  function spaced(work) {
    const turn = rpcQueue.then(async () => {
      const due = lastRpcStart + RPC_SPACING_MS - now();
      if (due > 0) await wait(due);
      lastRpcStart = now();
    });
    rpcQueue = turn;
    return turn.then(work);
  }

  async function withRateLimitRetries(work) {
    for (let attempt = 0; ; attempt += 1) {
      try {
        return await work();
      } catch (error) {
        if (error?.status !== 429 || attempt >= RATE_LIMIT_RETRIES) throw error;
        await wait(rateLimitDelay(attempt + 1, random()));
      }
    }
  }

  // Calls that fail together share one refresh: the service rotates refresh
  // tokens, so a second refresh with the spent token would sign the user out.
  async function refreshedToken(failedToken) {
    const current = tokens?.current?.();
    if (current && current !== failedToken) return current;
    if (!refreshing) {
      const refreshToken = tokens?.refreshToken?.();
      if (!refreshToken) return null;
      refreshing = (async () => {
        try {
          const answer = await withRateLimitRetries(() => send('POST', REFRESH_PATH, { refresh_token: refreshToken }));
          if (typeof answer?.access_token !== 'string' || answer.access_token === '') throw new Error('no token');
          await tokens.replaced({ accessToken: answer.access_token, refreshToken: answer.refresh_token ?? refreshToken });
          return answer.access_token;
        } catch {
          await tokens.expired?.();
          return null;
        } finally {
          refreshing = null;
        }
      })();
    }
    return refreshing;
  }

  async function withTokenRefresh(method, path, body, token) {
    const attempt = (withToken) => withRateLimitRetries(() => send(method, path, body, withToken));
    try {
      return await attempt(token);
    } catch (error) {
      if (error?.status !== 401 || !token) throw error;
      const fresh = await refreshedToken(token);
      if (!fresh) throw error;
      return attempt(fresh);
    }
  }

  function run(method, path, body, token) {
    const call = () => withTokenRefresh(method, path, body, token);
    return path.includes('rpc/') ? spaced(call) : call();
  }

  function request(method, path, body, token) {
    const cached = method === 'GET' || CACHED_CALLS.some((part) => path.includes(part));
    if (!cached) {
      cache.clear();
      return run(method, path, body, token);
    }
    const key = `${connection().base}/${path}::${body === undefined ? '' : JSON.stringify(body)}::${token ?? ''}`;
    const held = cache.get(key);
    if (held && now() - held.at < READ_CACHE_MS) return held.answer;
    const entry = { at: now(), answer: run(method, path, body, token) };
    cache.set(key, entry);
    entry.answer.catch(() => {
      if (cache.get(key) === entry) cache.delete(key);
    });
    return entry.answer;
  }

  return { request, clearCache: () => cache.clear() };
}
