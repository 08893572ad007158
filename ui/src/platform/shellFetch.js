// Every provider request of the source clients goes through the desktop
// shell's HTTP service. Tests install a fake with `setShellFetchImplementation`.

// Loaded on first use, so the clients also load where no page bridge exists
// (tests that run them against loopback servers in plain Node).
async function shellHttpFetch(url, options) {
  const { fetch } = await import('../shell/http.js');
  return fetch(url, options);
}

let implementation = shellHttpFetch;

/**
 * One HTTP request made by the shell: `(url, { method, headers, body, signal,
 * connectTimeout, timeout, maxRedirections, stream })` -> Response-like
 * `{ ok, status, statusText, url, headers, text(), json() }`. Without `stream`
 * the answer comes once the whole body is in; with it, once the head is in,
 * and `text()` waits for the body.
 */
export function shellFetch(url, options = {}) {
  return implementation(url, options);
}

export function setShellFetchImplementation(fn) {
  implementation = fn ?? shellHttpFetch;
}
