// The desktop around the window, under a real window manager: with
// minimise-to-tray on, closing hides the window; the tray host's Activate
// brings it back; the tray menu's Quit ends the program with code 0 and leaves
// the window's geometry in window_state.json. The window manager draws no
// frame: the page's title bar moves the window (a real mouse drag through
// XTEST), maximises, restores and closes it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import {
  keepDisplayScreenshot, postFromPage, startKemra, waitFor, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { start, stopTree } from './processes.mjs';

const run = promisify(execFile);
const binary = process.env.KEMRA_BINARY;
const watcherBinary = join(dirname(binary), 'tests', 'fakes', 'fake_status_notifier_watcher');
const pointerBinary = join(dirname(binary), 'tests', 'fakes', 'fake_pointer');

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

const windowCall = (app, op, args = {}) => app.execute(`async (op, args) => {
  const post = ${postFromPage.toString()};
  return post('plugin:window|' + op, { label: 'main', ...args });
}`, op, args);

const pointer = (...args) => run(pointerBinary, args.map(String), { timeout: 10_000 });

// A click of the real mouse in the middle of an element, where the window is now.
async function mouseClick(app, selector) {
  const [window, centre] = [await windowCall(app, 'outer_position'), await app.execute(async (wanted) => {
    const box = document.querySelector(wanted).getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
  }, selector)];
  await pointer('move', window.x + centre.x, window.y + centre.y);
  await pointer('press');
  await pointer('release');
}

test('the window manager draws no frame; the title bar of the page moves, maximises, restores and closes the window', { timeout: 180_000 }, async () => {
  assert.ok(existsSync(pointerBinary), `${pointerBinary} is missing (it needs the XTEST library to build)`);
  const windowManager = start('openbox', ['--sm-disable'], process.env);
  const wrapper = exitCodeWrapper();
  let app;
  try {
    app = await startKemra({ binary: wrapper.script });
    await waitForLibrarySchema(app, { appRoot: true });
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar.visible'))
      && !document.getElementById('boot-splash')), { what: 'the title bar' });

    const client = await waitFor(async () => /^\s+(0x[0-9a-f]+) "Kemra":/m.exec((await run('xwininfo', ['-root', '-tree'])).stdout)?.[1],
      { what: 'the window on the display' });
    const extents = await waitFor(async () => /= ([\d, ]+)$/m.exec((await run('xprop', ['-id', client, '_NET_FRAME_EXTENTS'])).stdout)?.[1],
      { what: 'the window manager to frame the window' });
    assert.equal(extents, '0, 0, 0, 0', 'the window manager adds a frame around the page');
    // A window smaller than the screen, away from its edges, asked again until it holds: the page's start-up
    // work sizes the window to its start size, which on a busy machine can land after the first ask.
    let seen = null;
    const origin = await waitFor(async () => {
      await windowCall(app, 'set_size', { width: 1200, height: 800 });
      await windowCall(app, 'set_position', { x: 100, y: 100 });
      await sleep(300);
      const [size, position] = [await windowCall(app, 'inner_size'), await windowCall(app, 'outer_position')];
      seen = { ...size, ...position };
      return size.width === 1200 && size.height === 800 && position.x === 100 && position.y === 100 ? position : null;
    }, { what: 'the window at 1200 x 800 at (100, 100)' }).catch((error) => {
      throw new Error(`${error.message}; last seen: ${JSON.stringify(seen)}`);
    });
    keepDisplayScreenshot('desktop-no-frame.png');

    // A press on the bar's empty space and a move: the window follows the pointer.
    const grip = await app.execute(async () => {
      const bar = document.querySelector('.title-bar');
      const box = bar.getBoundingClientRect();
      const y = Math.round(box.top + box.height / 2);
      for (let x = Math.round(box.left) + 2; x < box.right; x += 4) {
        if (document.elementFromPoint(x, y) === bar) return { x, y };
      }
      return null;
    });
    assert.ok(grip, 'the title bar has empty space');
    await app.execute(async () => {
      const original = window.mpv.startDragging;
      window.__e2eDrags = 0;
      window.mpv.startDragging = (...args) => Promise.resolve(original(...args)).finally(() => { window.__e2eDrags += 1; });
      return true;
    });
    const from = { x: origin.x + grip.x, y: origin.y + grip.y };
    const by = { x: 150, y: 90 };
    await pointer('move', from.x, from.y);
    await pointer('press');
    await waitFor(() => app.execute(async () => window.__e2eDrags === 1), { what: 'the page to start the window move' });
    // Steps, as a hand moves; the window manager follows each one from the time it took over.
    let moved = null;
    await waitFor(async () => {
      for (let step = 1; step <= 5; step += 1) await pointer('move', from.x + (by.x * step) / 5, from.y + (by.y * step) / 5);
      moved = await windowCall(app, 'outer_position');
      if (moved.x === origin.x + by.x && moved.y === origin.y + by.y) return true;
      await pointer('move', from.x + by.x - 1, from.y + by.y);
      return false;
    }, { what: 'the window to follow the pointer' }).finally(() => pointer('release'));
    assert.deepEqual(moved, { x: origin.x + by.x, y: origin.y + by.y });

    // Maximise fills the screen, as there is no frame; restore gives the size back.
    await mouseClick(app, '.window-controls .window-btn[aria-label="Maximize"]');
    await waitFor(() => windowCall(app, 'is_maximized'), { what: 'the window maximised' });
    const screen = await windowCall(app, 'current_monitor');
    await waitFor(async () => {
      const size = await windowCall(app, 'inner_size');
      return size.width === screen.size.width && size.height === screen.size.height;
    }, { what: 'the maximised window to fill the screen' });
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.window-controls .window-btn[aria-label="Restore Down"]'))),
      { what: 'the restore button' });
    keepDisplayScreenshot('desktop-maximised.png');
    await mouseClick(app, '.window-controls .window-btn[aria-label="Restore Down"]');
    await waitFor(async () => (await windowCall(app, 'is_maximized')) === false, { what: 'the window restored' });
    let restored = null;
    await waitFor(async () => {
      restored = await windowCall(app, 'inner_size');
      return restored.width === 1200 && restored.height === 800;
    }, { what: 'the size from before' }).catch((error) => { throw new Error(`${error.message}: ${JSON.stringify(restored)}`); });

    // Close: minimise-to-tray is off, so the program ends.
    await mouseClick(app, '.window-controls .window-close');
    await waitFor(() => existsSync(wrapper.codeFile), { timeoutMs: 30_000, what: 'kemra to exit' });
    assert.equal(readFileSync(wrapper.codeFile, 'utf8').trim(), '0');
  } finally {
    await pointer('release').catch(() => {});
    if (app) await app.close();
    await stopTree(windowManager);
    rmSync(wrapper.folder, { recursive: true, force: true });
  }
});
