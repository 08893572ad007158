// End to end: the real executable loads its page, the page calls a
// synchronous and a task command, gets the not-found rejection, and receives an
// event emitted from a worker thread; arguments nested too deep are refused, and
// so are stored values the settings file could not be read back with.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startKemra } from './harness.mjs';

const binary = process.env.KEMRA_BINARY;

test('the page reaches native commands and events through the bridge', { timeout: 120_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const app = await startKemra({ binary });
  try {
    const version = await app.waitFor(
      () => app.execute(async () => document.querySelector('[data-testid="app-version"]')?.textContent ?? null),
      { what: 'the page to show the version' },
    );
    assert.match(version, /2\.5\.6/);

    const answers = await app.execute(async () => {
      const post = (cmd, args = {}) =>
        window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
      const sync = await post('e2e_echo_sync', { value: { n: 1, text: 'é' } });
      const task = await post('e2e_echo_task', { value: [1, 2, 3] });
      let notFound = null;
      try {
        await post('no_such_command');
      } catch (error) {
        notFound = String(error?.message ?? error);
      }
      let missingKey = null;
      try {
        await post('e2e_echo_sync', {});
      } catch (error) {
        missingKey = String(error?.message ?? error);
      }
      let withNul = null;
      try {
        await post('no_such\u0000command');
      } catch (error) {
        withNul = String(error?.message ?? error);
      }
      return { sync, task, notFound, missingKey, withNul };
    });
    assert.deepEqual(answers.sync, { n: 1, text: 'é' });
    assert.deepEqual(answers.task, [1, 2, 3]);
    assert.equal(answers.notFound, 'Command no_such_command not found');
    assert.equal(answers.missingKey, 'command e2e_echo_sync missing required key value');
    // The error text reaches the page whole, its NUL byte shown.
    assert.equal(answers.withNul, 'Command no_such\\0command not found');

    const event = await app.execute(async () => {
      const ipc = window.__KEMRA_IPC__;
      const post = (cmd, args = {}) =>
        window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
      const received = new Promise((resolve) => {
        const handler = 900001;
        const original = ipc.deliver;
        ipc.deliver = (id, text) => (id === handler ? resolve(JSON.parse(text)) : original(id, text));
        post('plugin:event|listen', { event: 'e2e:worker', target: { kind: 'Any' }, handler });
      });
      await new Promise((r) => setTimeout(r, 50));
      await post('e2e_emit_from_worker', { event: 'e2e:worker', payload: { from: 'worker' } });
      return received;
    });
    assert.equal(event.event, 'e2e:worker');
    assert.deepEqual(event.payload, { payload: { from: 'worker' }, fromMainThread: false });
  } finally {
    await app.close();
  }
});

test('values nested past what the store reads back are refused and nothing is written', { timeout: 120_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const app = await startKemra({ binary });
  try {
    const answers = await app.execute(async () => {
      const handler = window.webkit.messageHandlers.kemra;
      const post = (cmd, args = {}) => handler.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
      // Written out as text: JSON.stringify itself would recurse that deep.
      const nested = (depth) => '['.repeat(depth) + ']'.repeat(depth);
      const set = (depth) =>
        handler
          .postMessage(`{"cmd":"plugin:store|set","args":{"path":"e2e-deep.json","key":"d${depth}","value":${nested(depth)}}}`)
          .then(() => 'stored', (error) => String(error?.message ?? error));
      const results = {};
      for (const depth of [511, 512, 513, 100_000]) results[depth] = await set(depth);
      const stored = await post('plugin:store|get', { path: 'e2e-deep.json', key: 'd511' });
      let depth = 0;
      for (let value = stored.value; Array.isArray(value); value = value[0]) depth += 1;
      const keys = await post('plugin:store|keys', { path: 'e2e-deep.json' });
      await post('plugin:store|save', { path: 'e2e-deep.json' });
      const alive = await post('e2e_echo_sync', { value: 'alive' });
      return { results, depth, keys, alive };
    });
    // The file's own object adds a level: 511 is the deepest value it reads back.
    const tooDeepToStore = 'Failed to set store key `d512`: the value is nested deeper than 511 levels';
    const refused = 'invalid args `value` for command `plugin:store|set`: nested deeper than 512 levels';
    assert.deepEqual(answers.results, { 511: 'stored', 512: tooDeepToStore, 513: refused, 100000: refused });
    assert.equal(answers.depth, 511);
    assert.deepEqual(answers.keys, ['d511']);
    assert.equal(answers.alive, 'alive');

    const file = JSON.parse(readFileSync(join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'e2e-deep.json'), 'utf8'));
    assert.deepEqual(Object.keys(file), ['d511']);
  } finally {
    await app.close();
  }
});
