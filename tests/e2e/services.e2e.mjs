// The page's data road through the real shell services: SQL on kemra.db and
// HTTP to a provider (a loopback fake Stalker portal), from inside the real
// executable.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { startKemra, waitForLibrarySchema } from './harness.mjs';
import { start as startPortal } from '../fakes/stalker_portal.mjs';

const binary = process.env.KEMRA_BINARY;

test('the page selects from SQLite and fetches from a provider through the shell', { timeout: 120_000 }, async () => {
  const portal = await startPortal();
  const app = await startKemra({ binary });
  try {
    await app.waitFor(() => app.execute(async () => Boolean(window.fetchProxy)), { what: 'the platform bridge' });

    const rows = await app.execute(async () => {
      const call = (cmd, args) =>
        window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
      const db = await call('plugin:sql|load', { db: 'sqlite:e2e-services.db' });
      await call('plugin:sql|execute', { db, query: 'CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)', values: [] });
      await call('plugin:sql|execute', { db, query: 'INSERT INTO t (name) VALUES ($1), ($2)', values: ['Één', null] });
      return call('plugin:sql|select', { db, query: 'SELECT id, name FROM t ORDER BY id', values: [] });
    });
    assert.deepEqual(rows, [{ id: 1, name: 'Één' }, { id: 2, name: null }]);

    const handshake = await app.execute(async (origin) => {
      const answer = await window.fetchProxy.fetch(`${origin}/portal.php?type=stb&action=handshake&JsHttpRequest=1-xml`);
      if (!answer.success) throw new Error(answer.error);
      return { ok: answer.data.ok, body: answer.data.json() };
    }, portal.url);
    assert.equal(handshake.ok, true);
    assert.match(handshake.body.js.token, /^TOKEN\d{4}$/);
    assert.equal(portal.portal.calls('handshake').length, 1);
  } finally {
    await app.close();
    await portal.close();
  }
});

test('the page cannot attach or vacuum kemra.db into a file outside the data folder', { timeout: 120_000 }, async () => {
  const app = await startKemra({ binary });
  try {
    // After the page's own schema step, so nothing of it runs beside the VACUUM.
    await waitForLibrarySchema(app);
    const attached = join(app.home, 'attached.db');
    const copy = join(app.home, 'copy.db');
    const outcomes = await app.execute(async (attachedPath, copyPath) => {
      const call = (cmd, args) =>
        window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
      const refusal = (promise) => promise.then(() => 'done', (error) => String(error?.message ?? error));
      const db = await call('plugin:sql|load', { db: 'sqlite:kemra.db' });
      const execute = (query, values = []) => call('plugin:sql|execute', { db, query, values });
      return {
        attach: await refusal(execute(`ATTACH DATABASE '${attachedPath}' AS other`)),
        attachBound: await refusal(execute('ATTACH DATABASE $1 AS other', [attachedPath])),
        vacuumInto: await refusal(execute(`VACUUM INTO '${copyPath}'`)),
        vacuum: await refusal(execute('VACUUM')),
      };
    }, attached, copy);
    for (const key of ['attach', 'attachBound', 'vacuumInto'])
      assert.match(outcomes[key], /attaching a database file is not allowed/, key);
    assert.equal(outcomes.vacuum, 'done');
    assert.equal(existsSync(attached), false);
    assert.equal(existsSync(copy), false);

    const data = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app');
    assert.equal(statSync(data).mode & 0o777, 0o700);
    assert.equal(statSync(join(data, 'kemra.db')).mode & 0o777, 0o600);
  } finally {
    await app.close();
  }
});
