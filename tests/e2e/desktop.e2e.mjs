// The desktop around the window, under a real window manager: with
// minimise-to-tray on, closing hides the window; the tray host's Activate
// brings it back; the tray menu's Quit ends the program with code 0 and leaves
// the window's geometry in window_state.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { promisify } from 'node:util';
import {
  keepDisplayScreenshot, postFromPage, startKemra, waitFor, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { start, stopTree } from './processes.mjs';

const run = promisify(execFile);
const binary = process.env.KEMRA_BINARY;
const watcherBinary = join(dirname(binary), 'tests', 'fakes', 'fake_status_notifier_watcher');

// The driver starts this instead of kemra, so the test learns kemra's exit code.
function exitCodeWrapper() {
  const folder = mkdtempSync(join(tmpdir(), 'kemra-desktop-'));
  const script = join(folder, 'kemra-wrapper');
  const codeFile = join(folder, 'exit-code');
  writeFileSync(script, `#!/bin/sh\n"${binary}" "$@"\necho $? > "${codeFile}"\n`);
  chmodSync(script, 0o755);
  return { folder, script, codeFile };
}

const gdbusCall = (dest, path, method, ...args) =>
  run('gdbus', ['call', '--session', '--dest', dest, '--object-path', path, '--method', method, '--', ...args], { timeout: 10_000 });

const isVisible = (app) => app.execute(`async () => {
  const post = ${postFromPage.toString()};
  return post('plugin:window|is_visible', { label: 'main' });
}`);

test('the tray hides and shows the window, and its Quit saves the geometry and exits 0', { timeout: 180_000 }, async () => {
  const windowManager = start('openbox', ['--sm-disable'], process.env);
  const watcherOutput = [];
  const watcher = start(watcherBinary, [], process.env, watcherOutput);
  const wrapper = exitCodeWrapper();
  let app;
  try {
    await waitFor(() => watcherOutput.join('').includes('ready'), { what: 'the fake tray watcher' });
    app = await startKemra({
      binary: wrapper.script,
      prepare: withSettingsFile({ settings: { minimizeToTray: true } }),
      keepHome: true,
    });
    const item = await waitFor(() => /registered (\S+)/.exec(watcherOutput.join(''))?.[1], { what: 'the tray icon' });
    await waitFor(() => isVisible(app), { what: 'the window shown' });
    // The home screen first, so the window shown again from the tray is the finished one.
    await waitForLibrarySchema(app, { appRoot: true });

    // The close box: hidden, not closed.
    await app.execute(`async () => {
      const post = ${postFromPage.toString()};
      await post('plugin:window|close', { label: 'main' });
    }`);
    await waitFor(async () => (await isVisible(app)) === false, { what: 'the window hidden' });

    // A left click on the icon.
    await gdbusCall(item, '/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', '0', '0');
    await waitFor(() => isVisible(app), { what: 'the window shown again' });
    await waitFor(() => app.execute(async () => document.visibilityState === 'visible'
      && document.body.innerText.trim().length > 0), { what: 'the page shown again' });
    // The whole display: the window as the window manager shows it.
    await new Promise((resolve) => setTimeout(resolve, 3000));
    keepDisplayScreenshot('desktop-shown-from-tray.png');

    const { stdout: layout } = await gdbusCall(item, '/MenuBar', 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
    assert.match(layout, /'Show Kemra'/);
    assert.match(layout, /'Quit'/);

    // Quit from the menu.
    await gdbusCall(item, '/MenuBar', 'com.canonical.dbusmenu.Event', '2', 'clicked', '<0>', '0');
    await waitFor(() => existsSync(wrapper.codeFile), { timeoutMs: 30_000, what: 'kemra to exit' });
    assert.equal(readFileSync(wrapper.codeFile, 'utf8').trim(), '0');

    const saved = JSON.parse(readFileSync(join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'window_state.json'), 'utf8'));
    assert.deepEqual(Object.keys(saved), ['width', 'height', 'x', 'y', 'maximized', 'fullscreen']);
    assert.ok(saved.width >= 400 && saved.height >= 300, JSON.stringify(saved));
  } finally {
    if (app) {
      await app.close();
      rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
    await stopTree(watcher);
    await stopTree(windowManager);
    rmSync(wrapper.folder, { recursive: true, force: true });
  }
});
