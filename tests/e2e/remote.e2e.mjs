// End to end: the page starts the phone-remote server on a free port; a phone
// with the token pairs, its frame reaches the page as "remote://cmd" and the
// page's broadcast reaches it; a phone with a wrong token is closed with 4001.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startKemra } from './harness.mjs';
import { openSocket } from './ws_client.mjs';

const binary = process.env.KEMRA_BINARY;

test('a paired phone talks to the page; a wrong token is refused', { timeout: 120_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const app = await startKemra({ binary });
  try {
    await app.waitFor(() => app.execute(async () => Boolean(window.__KEMRA_IPC__?.deliver)), { what: 'the page bridge' });
    const status = await app.execute(async () => {
      const ipc = window.__KEMRA_IPC__;
      const post = (cmd, args = {}) =>
        window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
      window.__remoteEvents = [];
      const handlers = { 910001: 'remote://cmd', 910002: 'remote://client' };
      const original = ipc.deliver;
      ipc.deliver = (id, text) => (handlers[id]
        ? window.__remoteEvents.push({ event: handlers[id], payload: JSON.parse(text).payload })
        : original(id, text));
      for (const [handler, event] of Object.entries(handlers)) {
        await post('plugin:event|listen', { event, target: { kind: 'Any' }, handler: Number(handler) });
      }
      const started = await post('web_serve_start', { port: 0 });
      const current = await post('web_serve_status');
      return { started, current };
    });
    assert.equal(status.started.running, true);
    assert.ok(status.started.port > 0);
    assert.equal(status.current.port, status.started.port);
    assert.match(status.current.token, /^[0-9a-f]{32}$/);
    assert.equal(status.current.remote_url, `http://${status.current.local_ip}:${status.current.port}/remote?token=${status.current.token}`);

    const events = () => app.execute(async () => window.__remoteEvents);
    const phone = await openSocket(status.current.port, `/api/remote?token=${status.current.token}`);
    await app.waitFor(async () => (await events()).some((e) => e.event === 'remote://client' && e.payload.event === 'connected'),
      { what: 'the phone to be announced' });
    assert.equal((await app.execute(async () =>
      window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd: 'web_serve_status', args: {} })).then(JSON.parse)))
      .connected_clients, 1);

    phone.send(JSON.stringify({ type: 'nav', direction: 'up' }));
    const command = await app.waitFor(async () => (await events()).find((e) => e.event === 'remote://cmd'),
      { what: 'the phone frame on the page' });
    assert.deepEqual(command.payload, { type: 'nav', direction: 'up' });

    await app.execute(async () => {
      await window.webkit.messageHandlers.kemra.postMessage(
        JSON.stringify({ cmd: 'remote_ws_broadcast', args: { payload: '{"type":"state","volume":40}' } }));
    });
    // The page's own remote sync talks to the phone as well; its typed messages are passed over.
    let frame = await phone.next();
    while (frame !== '{"type":"state","volume":40}' && /^\{"type":"(initialState|guideData|sportsData|categoryTree|volume|nowPlaying|view|searchQuery|multiview|remoteConfig|failoverSettings)"/.test(frame)) {
      frame = await phone.next();
    }
    assert.equal(frame, '{"type":"state","volume":40}');

    const stranger = await openSocket(status.current.port, '/api/remote?token=wrong');
    assert.deepEqual(await stranger.closed, { code: 4001, reason: 'not paired' });

    await app.execute(async () => {
      await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd: 'web_serve_stop', args: {} }));
    });
    await phone.closed;
    await app.waitFor(async () => (await events()).some((e) => e.event === 'remote://client' && e.payload.event === 'disconnected'),
      { what: 'the phone to be let go' });
    const clients = (await events()).filter((e) => e.event === 'remote://client').map((e) => e.payload);
    assert.deepEqual(clients, [{ event: 'connected', clientId: 1 }, { event: 'disconnected', clientId: 1 }]);
  } finally {
    await app.close();
  }
});
