// Start-up seen from outside: the log lines a hidden start writes, and a
// command the program does not have answering "Command {} not found" over the
// real bridge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { keepScreenshot, postFromPage, programVersion, startKemra } from './harness.mjs';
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

test('a command the program does not have is not found', { timeout: 120_000 }, async () => {
  const app = await startKemra({ binary });
  try {
    const answer = await app.execute(async () => {
      try {
        await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd: 'no_such_command', args: {} }));
        return 'answered';
      } catch (error) {
        return String(error?.message ?? error);
      }
    });
    assert.equal(answer, 'Command no_such_command not found');
  } finally {
    await app.close();
  }
});

test('a first start shows what is new once; the next start does not', { timeout: 180_000 }, async () => {
  const version = programVersion();
  const panelText = async () => app.execute(async () => document.querySelector('.whats-new-panel')?.innerText ?? null);
  let app = await startKemra({ binary, whatsNewSeen: false, keepHome: true });
  const folders = { home: app.home, xdg: app.xdg };
  try {
    await app.waitFor(async () => (await panelText()) !== null, { what: 'the what\'s-new panel', timeoutMs: 60_000 });
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar.visible'))), {
      what: 'the title bar',
    });
    await app.execute(() => new Promise((resolve) => { requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))); }));
    const text = await panelText();
    assert.ok(text.includes(`v${version}`), text);
    assert.ok(text.includes('Get Started'), text);
    keepScreenshot('whats_new_first_start.png', await app.screenshot());
    await app.click('.whats-new-panel .update-actions .primary');
    await app.waitFor(async () => (await panelText()) === null, { what: 'the panel to close' });
    assert.equal(await app.execute(async () => localStorage.getItem('kemra_last_version')), version);
    await app.close();

    app = await startKemra({ binary, reuse: folders });
    await app.waitFor(() => app.execute(async () => Boolean(window.__kemraAutomation?.appRoot)), { what: 'the app root', timeoutMs: 60_000 });
    await sleep(1_000);
    assert.equal(await panelText(), null);
  } finally {
    await app.close();
    removeHome(folders.home);
  }
});

test('a second start on the profile shows the running window and ends', { timeout: 180_000 }, async () => {
  const app = await startKemra({ binary });
  const windowCall = (operation) => app.execute(`async () => {
    const post = ${postFromPage.toString()};
    return post('plugin:window|${operation}', { label: 'main' });
  }`);
  try {
    await app.waitFor(() => app.execute(async () => Boolean(window.__kemraAutomation?.appRoot)), { what: 'the app root', timeoutMs: 60_000 });
    const runEnv = { ...process.env, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11', ...app.xdg };
    delete runEnv.KEMRA_TEST_AUTOMATION;
    for (const args of [[], ['--startup-tray']]) {
      await windowCall('hide');
      assert.equal(await windowCall('is_visible'), false);
      const output = [];
      const second = start(binary, args, runEnv, output);
      const ended = await Promise.race([second.exited, sleep(30_000).then(() => null)]);
      if (!ended) await stopTree(second);
      assert.deepEqual(ended, { code: 0, signal: null }, output.join(''));
      assert.match(output.join(''), /Kemra is already running; its window was brought to the front/);
      await app.waitFor(() => windowCall('is_visible'), { what: 'the window to show' });
    }
    // Each start's own output said it handed over; the log keeps the line once
    // and folds the identical second one into a later "(repeated 2 times)".
    await app.waitFor(() => /\[Instance\] Another start handed over/.test(logText(app.xdg.XDG_DATA_HOME)), {
      what: 'the hand-over in the log',
    });
    keepScreenshot('second_start_shows_window.png', await app.screenshot());
  } finally {
    await app.close();
  }
});
