// The HTTP plumbing the Node fakes share: a fake is an object with
// `handle({method, path, query, headers, body})` -> {status, headers, body, delayMs?,
// bodyDelayMs?} and a settable `origin`; these put it on a loopback port, and
// run a fake's script directly as a small server printing `PORT=<n>`.
// `delayMs` holds back the head; `bodyDelayMs` sends the head at once and the
// body in a few pieces spread over that time.

import http from 'node:http';
import { pathToFileURL } from 'node:url';

const DRIP_PIECES = 4;

function drip(res, body, totalMs) {
  const bytes = Buffer.from(body ?? '');
  const size = Math.ceil(bytes.length / DRIP_PIECES);
  let piece = 0;
  const next = () => {
    if (res.destroyed) return;
    const chunk = bytes.subarray(piece * size, (piece + 1) * size);
    piece += 1;
    if (piece === DRIP_PIECES) {
      res.end(chunk);
      return;
    }
    res.write(chunk);
    setTimeout(next, totalMs / DRIP_PIECES);
  };
  res.flushHeaders();
  setTimeout(next, totalMs / DRIP_PIECES);
}

/** Serves `fake` on 127.0.0.1 (a port the system picks) -> {port, url, close}. */
export async function serve(fake) {
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const parts = [];
    for await (const part of req) parts.push(part);
    const answer = fake.handle({
      method: req.method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers: req.headers,
      body: Buffer.concat(parts).toString('utf8'),
    });
    const send = () => {
      if (res.destroyed) return;
      res.writeHead(answer.status, answer.headers);
      if (answer.bodyDelayMs) drip(res, answer.body, answer.bodyDelayMs);
      else res.end(answer.body);
    };
    // Unreferenced: an answer held back for good must not keep a test process alive.
    if (answer.delayMs) setTimeout(send, answer.delayMs).unref();
    else send();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  fake.origin = `http://127.0.0.1:${port}`;
  return {
    port,
    url: fake.origin,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}

/**
 * When the module at `moduleUrl` is the script Node runs: starts it with the
 * options given as JSON in the first argument and prints `PORT=<n>`; it then
 * serves until killed.
 */
export async function runWhenMain(moduleUrl, start) {
  if (moduleUrl !== pathToFileURL(process.argv[1] ?? '').href) return;
  const options = process.argv[2] ? JSON.parse(process.argv[2]) : {};
  const { port } = await start(options);
  process.stdout.write(`PORT=${port}\n`);
}
