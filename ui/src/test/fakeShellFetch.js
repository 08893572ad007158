// Serves a loopback fake (tests/fakes/*.mjs, used in process through its
// `handle`) as the shell's HTTP fetch, without sockets: tests install it with
// `setShellFetchImplementation(fake.fetch)`. Answers honour the fake's delays
// and the request's abort signal.

function abortError() {
  const error = new Error('The request was aborted');
  error.name = 'AbortError';
  return error;
}

function lowerCaseHeaders(headers = {}) {
  return Object.fromEntries(Object.entries(headers).map(([name, value]) => [name.toLowerCase(), String(value)]));
}

function responseOf(answer) {
  const body = answer.body ?? '';
  return {
    ok: answer.status >= 200 && answer.status < 300,
    status: answer.status,
    statusText: answer.statusText ?? { 200: 'OK', 401: 'Unauthorized', 403: 'Forbidden', 404: 'Not Found', 500: 'Internal Server Error' }[answer.status] ?? '',
    headers: new Headers(answer.headers ?? {}),
    text: async () => body,
    json: async () => JSON.parse(body),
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
      });
      const respond = () => resolve(responseOf(answer));
      options.signal?.addEventListener('abort', () => reject(abortError()), { once: true });
      if (answer.delayMs) setTimeout(respond, answer.delayMs);
      else respond();
    });
  return { fetch, calls };
}
