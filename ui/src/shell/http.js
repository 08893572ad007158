import { Channel, invoke } from './core.js';
import { asBytes, fromBase64, toBase64 } from './bytes.js';

// HTTP through the shell: not limited to the page's origin, and free of the
// web view's cross-origin rules.

// The most body bytes an answer may bring when the caller names no limit; a
// larger one fails instead of arriving cut short.
export const DEFAULT_MAX_BODY_BYTES = 64 * 1024 * 1024;

const session = Math.random().toString(36).slice(2, 10);
let nextRequest = 0;

function requestId() {
  nextRequest += 1;
  return `${session}-${nextRequest}`;
}

function abortError(signal) {
  const error = new Error('The operation was aborted.');
  error.name = 'AbortError';
  if (signal?.reason !== undefined) error.cause = signal.reason;
  return error;
}

function shellError(error) {
  return error instanceof Error ? error : new Error(String(error));
}

function headerPairs(headers) {
  const pairs = [];
  new Headers(headers ?? {}).forEach((value, name) => pairs.push([name, value]));
  return pairs;
}

async function encodeBody(body, headers) {
  const hasType = () => headers.some(([name]) => name === 'content-type');
  if (body === undefined || body === null) return {};
  if (typeof body === 'string') {
    // As a browser labels a text body.
    if (!hasType()) headers.push(['content-type', 'text/plain;charset=UTF-8']);
    return { body };
  }
  if (body instanceof URLSearchParams) {
    if (!hasType()) headers.push(['content-type', 'application/x-www-form-urlencoded;charset=UTF-8']);
    return { body: body.toString() };
  }
  if (typeof Blob !== 'undefined' && body instanceof Blob) {
    if (body.type && !hasType()) headers.push(['content-type', body.type]);
    return { bodyBase64: toBase64(new Uint8Array(await body.arrayBuffer())) };
  }
  if (body instanceof ArrayBuffer || ArrayBuffer.isView(body)) return { bodyBase64: toBase64(asBytes(body)) };
  if (typeof FormData !== 'undefined' && body instanceof FormData) {
    throw new TypeError('FormData bodies are not supported by the shell fetch');
  }
  if (!hasType()) headers.push(['content-type', 'text/plain;charset=UTF-8']);
  return { body: String(body) };
}

function responseHeaders(list) {
  const headers = new Headers();
  for (const [name, value] of list ?? []) {
    try {
      headers.append(name, value);
    } catch {
      // A header name a browser would refuse; left out as a browser does.
    }
  }
  return headers;
}

async function readStream(stream) {
  const reader = stream.getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(value);
    size += value.length;
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

function makeResponse(answer, url, streamed) {
  let bytes = null;
  const bodyBytes = async () => {
    if (streamed) {
      if (!bytes) bytes = readStream(streamed);
      return bytes;
    }
    if (answer.bodyBase64 !== undefined) return fromBase64(answer.bodyBase64);
    return new TextEncoder().encode(answer.body ?? '');
  };
  const text = async () => {
    if (!streamed && answer.bodyBase64 === undefined) return answer.body ?? '';
    return new TextDecoder().decode(await bodyBytes());
  };
  return {
    ok: answer.status >= 200 && answer.status < 300,
    status: answer.status,
    statusText: answer.statusText ?? '',
    url: answer.url || url,
    redirected: Boolean(answer.url) && answer.url !== url,
    headers: responseHeaders(answer.headers),
    body: streamed ?? null,
    text,
    json: async () => JSON.parse(await text()),
    arrayBuffer: async () => {
      const data = await bodyBytes();
      return data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
    },
    bytes: bodyBytes,
  };
}

// The body as a stream fed by a channel: bytes as they arrive, then the end
// or the error.
function bodyStream(channel, cancel) {
  let controller;
  let finished = false;
  const stream = new ReadableStream({
    start(c) {
      controller = c;
    },
    cancel() {
      finished = true;
      channel.close();
      cancel();
    },
  });
  channel.onmessage = (message) => {
    if (finished) return;
    if (message instanceof Uint8Array) {
      controller.enqueue(message);
      return;
    }
    finished = true;
    channel.close();
    if (message?.end) controller.close();
    else controller.error(new Error(message?.error ?? 'HTTP request failed'));
  };
  return {
    stream,
    fail(error) {
      if (finished) return;
      finished = true;
      channel.close();
      controller.error(error);
    },
  };
}

/**
 * fetch through the shell. Options: method, headers, body (string, bytes, Blob,
 * URLSearchParams), signal, connectTimeout and timeout (ms), maxRedirections,
 * maxBodyBytes (the body limit, DEFAULT_MAX_BODY_BYTES when absent; streamed
 * bodies count too), publicOnly (refuse loopback, private, link-local,
 * multicast and unspecified addresses, for every hop), and `stream: true` for a response whose `body` is a ReadableStream that
 * delivers the bytes as they arrive. Aborting rejects with an AbortError; a
 * network failure or a time-out rejects with an Error carrying the shell's text.
 */
export async function fetch(input, options = {}) {
  const url = typeof input === 'string' ? input : String(input?.url ?? input);
  const { method = 'GET', signal, connectTimeout, timeout, maxRedirections, stream = false } = options;
  const { maxBodyBytes = DEFAULT_MAX_BODY_BYTES } = options;
  if (signal?.aborted) throw abortError(signal);

  const headers = headerPairs(options.headers);
  const encoded = await encodeBody(options.body, headers);
  const rid = requestId();
  const args = { rid, url, method, headers, ...encoded, maxBodyBytes };
  if (connectTimeout !== undefined) args.connectTimeout = connectTimeout;
  if (timeout !== undefined) args.timeout = timeout;
  if (maxRedirections !== undefined) args.maxRedirections = maxRedirections;
  // Only public addresses may be reached, redirects included.
  if (options.publicOnly) args.publicOnly = true;

  const cancel = () => invoke('plugin:http|fetch_cancel', { rid }).catch(() => {});
  let body = null;
  let channel = null;
  if (stream) {
    channel = new Channel();
    body = bodyStream(channel, cancel);
    args.channel = channel;
  }

  return new Promise((resolve, reject) => {
    let settled = false;
    const onAbort = () => {
      cancel();
      body?.fail(abortError(signal));
      if (!settled) {
        settled = true;
        reject(abortError(signal));
      }
    };
    signal?.addEventListener('abort', onAbort, { once: true });
    invoke('plugin:http|fetch', args).then(
      (answer) => {
        if (!body) signal?.removeEventListener('abort', onAbort);
        if (settled) return;
        settled = true;
        resolve(makeResponse(answer, url, body?.stream));
      },
      (error) => {
        signal?.removeEventListener('abort', onAbort);
        channel?.close();
        if (settled) return;
        settled = true;
        reject(signal?.aborted ? abortError(signal) : shellError(error));
      },
    );
  });
}
