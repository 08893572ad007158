// Serves a loopback fake (tests/fakes/*.mjs, used in process through its
// `handle`) as the shell's HTTP fetch, without sockets: tests install it with
// `setShellFetchImplementation(fake.fetch)`. Answers honour the fake's delays
// and the request's abort signal. As the shell does, a request without
// `stream` is answered once the whole body is in (`delayMs` + `bodyDelayMs`);
// a streamed one at the head (`delayMs`), its `text()` after `bodyDelayMs`.

function abortError() {
  const error = new Error('The request was aborted');
  error.name = 'AbortError';
  return error;
}

function lowerCaseHeaders(headers = {}) {
  return Object.fromEntries(Object.entries(headers).map(([name, value]) => [name.toLowerCase(), String(value)]));
}

// The body of a streamed answer, after `delayMs`; an abort meanwhile fails it.
function bodyAfter(body, delayMs, signal) {
  if (!delayMs) return Promise.resolve(body);
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortError());
      return;
    }
    const timer = setTimeout(() => resolve(body), delayMs);
    signal?.addEventListener('abort', () => {
      clearTimeout(timer);
      reject(abortError());
    }, { once: true });
  });
}

function responseOf(answer, bodyDelayMs, signal) {
  const body = answer.body ?? '';
  let arrived = null;
  const text = () => {
    arrived ??= bodyAfter(body, bodyDelayMs, signal);
    return arrived;
  };
  return {
    ok: answer.status >= 200 && answer.status < 300,
    status: answer.status,
    statusText: answer.statusText ?? { 200: 'OK', 401: 'Unauthorized', 403: 'Forbidden', 404: 'Not Found', 500: 'Internal Server Error' }[answer.status] ?? '',
    headers: new Headers(answer.headers ?? {}),
    text,
    json: async () => JSON.parse(await text()),
  };
}

export function fetchFrom(fake) {
  const calls = [];
  const fetch = (url, options = {}) =>
    new Promise((resolve, reject) => {
      const parsed = new URL(url);
      calls.push({ url, options, at: Date.now() });
      if (options.signal?.aborted) {
        reject(abortError());
        return;
      }
      const answer = fake.handle({
        path: parsed.pathname,
        query: Object.fromEntries(parsed.searchParams),
        headers: lowerCaseHeaders(options.headers),
        method: options.method ?? 'GET',
        body: options.body,
      });
      const streamed = Boolean(options.stream);
      const bodyDelayMs = answer.bodyDelayMs ?? 0;
      const headDelayMs = (answer.delayMs ?? 0) + (streamed ? 0 : bodyDelayMs);
      const respond = () => resolve(responseOf(answer, streamed ? bodyDelayMs : 0, options.signal));
      options.signal?.addEventListener('abort', () => reject(abortError()), { once: true });
      if (headDelayMs) setTimeout(respond, headDelayMs);
      else respond();
    });
  return { fetch, calls };
}
