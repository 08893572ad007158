// The Stremio account API: every call is a POST of a JSON body to
// "<base>/api/<method>" through the shell's HTTP service, answered by a JSON
// object whose `result` is the value and whose `error` is a failure. No
// request body or answer is ever logged: they carry the account key.
import { endpoint } from '../../platform/endpoints.js';
import { shellFetch } from '../../platform/shellFetch.js';
import { mapBackendError } from '../../i18n/mapBackendError.js';

const REQUEST_TIMEOUT_MS = 30_000;
// A large library with its progress states is a few megabytes.
export const ACCOUNT_MAX_BODY_BYTES = 32 * 1024 * 1024;
const LIBRARY = 'libraryItem';

const messageOf = (error) => (typeof error === 'string' ? error : String(error?.message ?? error ?? ''));

/**
 * The account calls over `fetch` (the shell's, `(url, options)` -> Response)
 * and `base` () -> the API's base address.
 */
export function createStremioApi({ fetch = shellFetch, base = () => endpoint('stremioApi') } = {}) {
  async function call(method, body) {
    let response;
    try {
      response = await fetch(`${base()}/api/${method}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
        body: JSON.stringify(body),
        timeout: REQUEST_TIMEOUT_MS,
        maxBodyBytes: ACCOUNT_MAX_BODY_BYTES,
      });
    } catch (error) {
      const text = messageOf(error);
      throw new Error(mapBackendError(text) || text);
    }
    if (!response) throw new Error(`No response data from API: ${method}`);
    if (!response.ok) throw new Error(`API HTTP ${response.status} for ${method}`);
    let answer;
    try {
      answer = await response.json();
    } catch {
      throw new Error(`No response data from API: ${method}`);
    }
    if (!answer || typeof answer !== 'object') throw new Error(`No response data from API: ${method}`);
    if (answer.error) throw new Error(messageOf(answer.error.message ?? '') || `Request failed for ${method}`);
    return answer.result;
  }

  return {
    /** -> {authKey, user} */
    async loginStremio(email, password) {
      const result = await call('login', { email, password, facebook: false });
      return { authKey: result?.authKey, user: result?.user };
    },

    async logoutStremio(authKey) {
      await call('logout', { authKey });
    },

    /** Every library item of the account (removed and temporary ones too). */
    async fetchStremioLibrary(authKey) {
      const meta = await call('datastoreMeta', { authKey, collection: LIBRARY });
      const ids = (Array.isArray(meta) ? meta : []).map((pair) => (Array.isArray(pair) ? pair[0] : null)).filter((id) => id != null);
      if (ids.length === 0) return [];
      const items = await call('datastoreGet', { authKey, collection: LIBRARY, ids, all: true });
      return Array.isArray(items) ? items.filter((item) => item && typeof item === 'object') : [];
    },

    async putStremioLibraryItem(authKey, item) {
      await call('datastorePut', { authKey, collection: LIBRARY, changes: [item] });
    },

    async fetchStremioAddons(authKey) {
      const result = await call('addonCollectionGet', { authKey, type: 'user', update: false });
      return Array.isArray(result?.addons) ? result.addons : [];
    },

    /** `addons`: [{transportUrl, manifest, flags?}]; answers whether the account answered. */
    async setStremioAddons(authKey, addons) {
      const result = await call('addonCollectionSet', {
        authKey,
        type: 'user',
        addons: addons.map((addon) => ({
          transportUrl: addon.transportUrl,
          transportName: addon.manifest?.name ?? '',
          manifest: addon.manifest,
          flags: addon.flags ?? { official: false, protected: false },
        })),
      });
      return result !== undefined && result !== null;
    },
  };
}
