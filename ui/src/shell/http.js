import { invoke } from './core.js';

// HTTP requests made by the native host for the page (the page's own origin is
// cross-origin to every provider). One call sends the request and answers the
// whole response; an abort through the signal rejects at once with an
// "AbortError".

function abortError() {
  const error = new Error('The request was aborted');
  error.name = 'AbortError';
  return error;
}

function bodyText(body) {
  if (body === undefined || body === null) return undefined;
  if (typeof body === 'string') return body;
  if (body instanceof URLSearchParams) return body.toString();
  if (body instanceof Uint8Array) return new TextDecoder().decode(body);
  return String(body);
}

function headerPairs(headers) {
  if (!headers) return [];
  if (headers instanceof Headers) return [...headers.entries()];
  if (Array.isArray(headers)) return headers.map(([name, value]) => [String(name), String(value)]);
  return Object.entries(headers).map(([name, value]) => [name, String(value)]);
}

function responseFrom(answer, url) {
  const text = answer.body ?? '';
  const status = Number(answer.status);
  return {
    ok: status >= 200 && status < 300,
    status,
    statusText: answer.statusText ?? '',
    url: answer.url ?? url,
    headers: new Headers(answer.headers ?? []),
    async text() {
      return text;
    },
    async json() {
      return JSON.parse(text);
    },
    async arrayBuffer() {
      return new TextEncoder().encode(text).buffer;
    },
  };
}

export async function fetch(url, options = {}) {
  const { method = 'GET', headers, body, signal, connectTimeout, timeout, maxRedirections } = options;
  if (signal?.aborted) throw abortError();
  const request = invoke('plugin:http|fetch', {
    url: String(url),
    method,
    headers: headerPairs(headers),
    body: bodyText(body),
    connectTimeout,
    timeout,
    maxRedirections,
  }).then(
    (answer) => responseFrom(answer, String(url)),
    (error) => {
      throw error instanceof Error ? error : new Error(String(error));
    },
  );
  if (!signal) return request;
  return new Promise((resolve, reject) => {
    const onAbort = () => reject(abortError());
    signal.addEventListener('abort', onAbort, { once: true });
    request.then(resolve, reject).finally(() => signal.removeEventListener('abort', onAbort));
  });
}
