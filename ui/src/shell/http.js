import { invoke } from './core.js';

// HTTP requests made by the native host for the page (the page's own origin is
// cross-origin to every provider). One call sends the request and answers the
// whole response; an abort through the signal cancels the transfer and rejects
// at once with an "AbortError".

let nextRequest = 1;

function abortError() {
  const error = new Error('The request was aborted');
  error.name = 'AbortError';
  return error;
}

function requestId() {
  const id = `page-${Date.now().toString(36)}-${nextRequest}`;
  nextRequest += 1;
  return id;
}

function bodyArgs(body) {
  if (body === undefined || body === null) return {};
  if (typeof body === 'string') return { body };
  if (body instanceof URLSearchParams) return { body: body.toString() };
  if (body instanceof Uint8Array) {
    let binary = '';
    for (const byte of body) binary += String.fromCharCode(byte);
    return { bodyBase64: btoa(binary) };
  }
  return { body: String(body) };
}

function headerPairs(headers) {
  if (!headers) return [];
  if (headers instanceof Headers) return [...headers.entries()];
  if (Array.isArray(headers)) return headers.map(([name, value]) => [String(name), String(value)]);
  return Object.entries(headers).map(([name, value]) => [name, String(value)]);
}

function bodyBytes(answer) {
  if (typeof answer.bodyBase64 === 'string') {
    const binary = atob(answer.bodyBase64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  return new TextEncoder().encode(answer.body ?? '');
}

function responseFrom(answer, url) {
  const bytes = bodyBytes(answer);
  const status = Number(answer.status);
  return {
    ok: status >= 200 && status < 300,
    status,
    statusText: answer.statusText ?? '',
    url: answer.url || url,
    headers: new Headers(answer.headers ?? []),
    async text() {
      return new TextDecoder().decode(bytes);
    },
    async json() {
      return JSON.parse(new TextDecoder().decode(bytes));
    },
    async arrayBuffer() {
      return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    },
  };
}

export async function fetch(url, options = {}) {
  const { method = 'GET', headers, body, signal, connectTimeout, timeout, maxRedirections } = options;
  if (signal?.aborted) throw abortError();
  const rid = requestId();
  const request = invoke('plugin:http|fetch', {
    rid,
    url: String(url),
    method,
    headers: headerPairs(headers),
    ...bodyArgs(body),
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
    const onAbort = () => {
      invoke('plugin:http|fetch_cancel', { rid }).catch(() => {});
      reject(abortError());
    };
    signal.addEventListener('abort', onAbort, { once: true });
    request.then(resolve, reject).finally(() => signal.removeEventListener('abort', onAbort));
  });
}
