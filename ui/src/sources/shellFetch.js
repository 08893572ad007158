import { fetch as shellHttpFetch } from '../shell/http.js';

// Every provider request of the source clients goes through the desktop
// shell's HTTP service. Tests install a fake with `setShellFetchImplementation`.

let implementation = shellHttpFetch;

/**
 * One HTTP request made by the shell: `(url, { method, headers, body, signal,
 * connectTimeout, timeout, maxRedirections })` -> Response-like
 * `{ ok, status, statusText, url, headers, text(), json() }`.
 */
export function shellFetch(url, options = {}) {
  return implementation(url, options);
}

export function setShellFetchImplementation(fn) {
  implementation = fn ?? shellHttpFetch;
}
