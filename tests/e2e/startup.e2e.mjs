// Start-up seen from outside: the log lines a hidden start writes, and a table
// command that has no handler yet answering "Command {} not found" over the
// real bridge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startKemra } from './harness.mjs';
import { freshHome, removeHome, start, stopTree } from './processes.mjs';

const binary = process.env.KEMRA_BINARY;

function logText(dataHome) {
  try {
    return readFileSync(join(dataHome, 'com.kemra.app', 'logs', 'kemra.log'), 'utf8');
  } catch {
    return '';
  }
}

test('a start in the tray writes the start-up log lines', { timeout: 120_000 }, async () => {
  const { home, env } = freshHome();
  const runEnv = { ...process.env, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11', ...env };
  delete runEnv.KEMRA_TEST_AUTOMATION;
  const app = start(binary, ['--startup-tray'], runEnv);
  const expected = [
    '[Tray] Started via Windows startup; running hidden in the system tray.',
    '[LogoCache] Logo cache state initialized',
    '[remote-server] Phone Remote disabled in settings; not starting server',
    'Kemra 2.5.6 started',
  ];
  try {
    const deadline = Date.now() + 30_000;
    let text = '';
    while (Date.now() < deadline) {
      text = logText(env.XDG_DATA_HOME);
      if (expected.every((line) => text.includes(line))) break;
      await sleep(100);
    }
    for (const line of expected) assert.ok(text.includes(line), `kemra.log lacks "${line}"`);
  } finally {
    await stopTree(app);
    removeHome(home);
  }
});

test('a table command without a handler is not found', { timeout: 120_000 }, async () => {
  const app = await startKemra({ binary });
  try {
    const answers = await app.execute(async () => {
      const out = {};
      for (const name of ['popout_open', 'init_dvr']) {
        try {
          await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd: name, args: { url: 'x' } }));
          out[name] = 'answered';
        } catch (error) {
          out[name] = String(error?.message ?? error);
        }
      }
      return out;
    });
    assert.deepEqual(answers, { popout_open: 'Command popout_open not found', init_dvr: 'Command init_dvr not found' });
  } finally {
    await app.close();
  }
});
