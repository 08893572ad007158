// End to end: at first start the page creates kemra.db in the data folder
// through the shell's SQL service and migrates it to the current schema; a
// failing statement inside a page transaction leaves nothing written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { startKemra } from './harness.mjs';

const binary = process.env.KEMRA_BINARY;

const post = async (cmd, args = {}) =>
  JSON.parse(await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })));

test('the page creates and migrates kemra.db at first start', { timeout: 120_000 }, async (t) => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const app = await startKemra({ binary });
  try {
    const file = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db');
    const probe = await app.execute(`async () => {
      const post = ${post.toString()};
      try { await post('plugin:sql|load', { db: 'sqlite:kemra.db' }); return 'ok'; }
      catch (error) { return String(error); }
    }`);
    if (/not found/.test(probe)) {
      t.skip('this build has no SQL service');
      return;
    }

    // The open runs as the page loads; the views are the schema step's last CREATE.
    const version = await app.waitFor(
      () =>
        app.execute(`async () => {
          const post = ${post.toString()};
          const views = await post('plugin:sql|select', {
            db: 'sqlite:kemra.db',
            query: "SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'view'",
            values: [],
          });
          if (views[0].n < 2) return null;
          const [{ user_version }] = await post('plugin:sql|select', {
            db: 'sqlite:kemra.db', query: 'PRAGMA user_version', values: [],
          });
          return user_version;
        }`),
      { what: 'the library schema step' },
    );
    assert.equal(version, 29);
    assert.ok(existsSync(file), `${file} exists`);

    const atomic = await app.execute(`async () => {
      const post = ${post.toString()};
      const db = 'sqlite:kemra.db';
      const transactionId = await post('plugin:sql|begin', { db });
      await post('plugin:sql|execute', {
        db, transactionId, query: 'INSERT INTO prefs (key, value) VALUES ($1, $2)', values: ['e2e', 'x'],
      });
      let failed = false;
      try {
        await post('plugin:sql|execute', { db, transactionId, query: 'INSERT INTO no_such_table VALUES (1)', values: [] });
      } catch { failed = true; }
      await post('plugin:sql|rollback', { db, transactionId });
      const rows = await post('plugin:sql|select', { db, query: 'SELECT * FROM prefs WHERE key = $1', values: ['e2e'] });
      return { failed, rows };
    }`);
    assert.deepEqual(atomic, { failed: true, rows: [] });
  } finally {
    await app.close();
  }
});
