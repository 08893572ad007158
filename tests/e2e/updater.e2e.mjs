// End to end: the program updating itself from a loopback release feed
// (tests/fakes/release_server.mjs), run as a copy of the built executable in
// a folder of the test's, with the feed's throw-away key in its settings file.
// A feed of the running version makes About's "Check for Updates" say "Up to
// Date"; a newer release is offered by the start-up check ("Update
// Available", kept as a screenshot) and "Update Now" downloads, verifies,
// replaces the copy and restarts it: the package is a script that records its
// arguments, so the test sees the new file run with the old arguments. A
// release whose signature does not match ends in "Update Error" and leaves
// the copy as it was. With debug logging on, a native log line reaches a
// console hook of the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { keepScreenshot, postFromPage, startKemra, withSettingsFile } from './harness.mjs';
import { openSettingsTab } from './settingsPanel.mjs';
import { startReleaseServer } from '../fakes/release_server.mjs';

const binary = process.env.KEMRA_BINARY;

const digest = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

/** A copy of the program in a folder of its own, and where its update leaves a marker. */
function programCopy() {
  const folder = mkdtempSync(join(tmpdir(), 'kemra-updater-e2e-'));
  mkdirSync(join(folder, 'bin'));
  const copy = join(folder, 'bin', 'kemra');
  copyFileSync(binary, copy);
  chmodSync(copy, 0o755);
  return { folder, copy, marker: join(folder, 'restarted-with.txt') };
}

// The new "release": it writes how many arguments it was started with, then
// each of them, one a line.
const packageScript = (marker) => `#!/bin/sh\nprintf '%s\\n' "$#" "$@" > '${marker}'\n`;
// Arguments the program ignores, so the restart has some to keep.
const ARGUMENTS = ['e2e-updater', 'an argument with spaces'];

/** The arguments (after the program's name) of the running process started from `path`. */
function runningArguments(path) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== path) continue;
      return readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').slice(1, -1);
    } catch {
      // a process that ended meanwhile, or one of another user
    }
  }
  return null;
}

const panelTitle = (app) => app.execute(async () => document.querySelector('.update-modal-panel h2')?.textContent ?? '');
const panelText = (app) => app.execute(async () => document.querySelector('.update-modal-panel')?.textContent ?? '');

async function startCopy(release, copy) {
  return startKemra({
    binary: copy,
    args: ARGUMENTS,
    endpoints: { releaseFeed: `${release.url}/` },
    prepare: withSettingsFile({ settings: { updatePublicKey: release.fake.key } }),
  });
}

async function clickPanelButton(app, label) {
  await app.execute(async (wanted) => {
    const button = [...document.querySelectorAll('.update-modal-panel button')].find((b) => b.textContent === wanted);
    button.click();
    return true;
  }, label);
}

test('a feed of the running version is up to date, and native log lines reach the console with debug logging on', async (t) => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const { folder, copy } = programCopy();
  const release = await startReleaseServer({ feed: 'same' });
  const app = await startCopy(release, copy);
  t.after(async () => {
    await app.close();
    await release.close();
    rmSync(folder, { recursive: true, force: true });
  });

  await openSettingsTab(app, 'about');
  await app.execute(async () => {
    [...document.querySelectorAll('button')].find((b) => b.textContent === 'Check for Updates').click();
    return true;
  });
  await app.waitFor(async () => (await panelTitle(app)) === 'Up to Date', { what: '"Up to Date"' });
  assert.match(await panelText(app), /Current version: v2\.5\.6/);
  assert.ok(release.fake.requests.some((r) => r.path === '/releases/latest/download/latest.json'));

  await app.execute(async () => {
    window.__nativeLines = [];
    const original = console.info;
    console.info = (...args) => {
      window.__nativeLines.push(args.join(' '));
      original(...args);
    };
    window.debug.setDebugLoggingEnabled(true);
    return true;
  });
  // The listener is in place once a line logged now comes back.
  await app.waitFor(async () => {
    await app.execute(`async () => { const post = ${postFromPage.toString()}; await post('web_serve_stop'); return true; }`);
    return app.execute(async () => window.__nativeLines.some((line) => line.startsWith('[native] ') && line.includes('[remote-server]')));
  }, { what: 'a native [remote-server] line in the console' });
});

test('a newer release is offered at start, installed over the copy and started with the same arguments', async (t) => {
  const { folder, copy, marker } = programCopy();
  const script = packageScript(marker);
  const release = await startReleaseServer({ feed: 'newer', version: '2.6.0', packageBytes: script });
  const app = await startCopy(release, copy);
  t.after(async () => {
    await app.close();
    await release.close();
    rmSync(folder, { recursive: true, force: true });
  });

  const started = runningArguments(copy);
  assert.ok(started, 'the copy runs');
  assert.deepEqual(started.slice(-ARGUMENTS.length), ARGUMENTS);
  await app.waitFor(async () => (await panelTitle(app)) === 'Update Available', { what: 'the start-up check', timeoutMs: 60_000 });
  const text = await panelText(app);
  assert.match(text, /Current:v2\.5\.6/);
  assert.match(text, /New:v2\.6\.0/);
  assert.match(text, /What's New:/);
  assert.match(text, /Faster start/);
  const shot = keepScreenshot('updater-available.png', await app.screenshot());
  assert.ok(existsSync(shot));

  await clickPanelButton(app, 'Update Now');
  await app.waitFor(async () => existsSync(marker), { what: 'the restarted program', timeoutMs: 60_000 });
  assert.equal(readFileSync(copy, 'utf8'), script);
  const [count, ...restartedWith] = readFileSync(marker, 'utf8').split('\n').slice(0, -1);
  assert.equal(Number(count), started.length);
  assert.deepEqual(restartedWith, started);
});

test('a release whose signature does not match ends in "Update Error" and leaves the copy as it was', async (t) => {
  const { folder, copy, marker } = programCopy();
  const before = digest(copy);
  const release = await startReleaseServer({ feed: 'badSignature', packageBytes: packageScript(marker) });
  const app = await startCopy(release, copy);
  t.after(async () => {
    await app.close();
    await release.close();
    rmSync(folder, { recursive: true, force: true });
  });

  await app.waitFor(async () => (await panelTitle(app)) === 'Update Available', { what: 'the start-up check', timeoutMs: 60_000 });
  await clickPanelButton(app, 'Update Now');
  await app.waitFor(async () => (await panelTitle(app)) === 'Update Error', { what: '"Update Error"' });
  assert.match(await panelText(app), /Failed to download or install the update\. Please try again later\./);
  assert.ok(release.fake.requests.some((r) => r.path === '/download/kemra'));
  assert.equal(digest(copy), before);
  assert.equal(existsSync(marker), false);
});
