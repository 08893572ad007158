// One GET of a metadata service through the shell's HTTP service.

const REQUEST_TIMEOUT_MS = 15000;
// Metadata answers are small; a person with all credits is the largest.
export const METADATA_MAX_BODY_BYTES = 8 * 1024 * 1024;

export class HttpStatusError extends Error {
  constructor(status, what) {
    super(`${what} answered HTTP ${status}`);
    this.status = status;
  }
}

/** The parsed JSON body of a GET; an answer other than 2xx throws an HttpStatusError. */
export async function getJson(fetch, url, { what, headers = {} }) {
  const response = await fetch(url, {
    method: 'GET',
    headers: { Accept: 'application/json', ...headers },
    timeout: REQUEST_TIMEOUT_MS,
    maxBodyBytes: METADATA_MAX_BODY_BYTES,
  });
  if (!response.ok) throw new HttpStatusError(response.status, what);
  return response.json();
}
