import { invoke } from './core.js';

function bodyText(body) {
  if (body === undefined || body === null) return undefined;
  if (body instanceof URLSearchParams) return body.toString();
  return body;
}

/** An HTTP request made by the shell, not limited to the page's origin. */
export async function fetch(url, options = {}) {
  const { method = 'GET', headers = {}, body, connectTimeout, timeout, maxRedirections } = options;
  if (options.signal?.aborted) {
    const error = new Error('Request aborted');
    error.name = 'AbortError';
    throw error;
  }
  const answer = await invoke('plugin:http|fetch', {
    url, method, headers: Object.fromEntries(new Headers(headers)), body: bodyText(body),
    connectTimeout, timeout, maxRedirections,
  }).catch((error) => { throw new Error(String(error)); });
  const text = answer?.body ?? '';
  return {
    ok: answer.status >= 200 && answer.status < 300,
    status: answer.status,
    statusText: answer.statusText ?? '',
    url: answer.url ?? url,
    headers: new Headers(answer.headers ?? {}),
    text: async () => text,
    json: async () => JSON.parse(text),
    arrayBuffer: async () => new TextEncoder().encode(text).buffer,
  };
}
