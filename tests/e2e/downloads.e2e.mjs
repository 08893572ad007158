// End to end: downloads in the real program against loopback streams. A
// Stalker portal item started through the page's downloads door asks first
// whether its subtitles are extracted (kept as a screenshot); "Download Video
// Only" starts it and the title bar counts one running download; a second one
// started meanwhile waits in the queue and follows; both files land in the
// downloads folder whole. The About screen then updates yt-dlp from the
// loopback release hosts (tests/fakes/fake_ytdlp_release_main.cpp) into the
// per-user tools folder, and a second update finds it up to date.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { accessSync, constants, existsSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { keepScreenshot, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';
import { painted } from './pageSteps.mjs';

const binary = process.env.KEMRA_BINARY;

const FIRST = 'E2E Portal Film';
const SECOND = 'E2E Second Film';
// Paced at real time, so the first download still runs when the second is started.
const STREAM_SECONDS = 8;

const RELEASE = '2099.01.01';

/** The fake release hosts as a process: {baseUrl, caFile, close()}. */
async function startReleaseHosts(binary) {
  const child = spawn(join(dirname(binary), 'tests', 'fakes', 'kemra_fake_ytdlp_release'), ['--tag', RELEASE],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const info = await new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`the fake release hosts ended early (${code})`)));
    createInterface({ input: child.stdout }).once('line', (line) => resolve(JSON.parse(line)));
  });
  return {
    ...info,
    close: async () => {
      child.stdin.end();
      await exited;
    },
  };
}

const bodyLength = async (url) => (await (await fetch(url)).arrayBuffer()).byteLength;

test('downloads: the Stalker subtitle question, the running count, the queue and the files', { timeout: 180_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['first', 'second'], seconds: STREAM_SECONDS });
  const releases = await startReleaseHosts(binary);
  let downloadsFolder = null;
  const stopFakes = async () => {
    await media.close();
    await releases.close();
  };
  const app = await startKemra({
    binary,
    endpoints: { ytdlpApi: releases.baseUrl, ytdlpReleases: releases.baseUrl },
    env: { KEMRA_TEST_RELEASES_CA: releases.caFile },
    prepare: (xdg) => {
      downloadsFolder = join(xdg.HOME, 'Downloads');
      withSettingsFile({ settings: { startupView: 'none', downloadsPath: downloadsFolder, separateDownloadFolders: true }, sources: [] })(xdg);
    },
  }).catch(async (error) => {
    await stopFakes();
    throw error;
  });
  const inPage = (fn, ...args) => app.execute(`async () => (${fn.toString()})(...${JSON.stringify(args)})`);
  const entries = () => inPage(async () => {
    const { useDownloadsStore } = await window.__kemraAutomation.downloads();
    return useDownloadsStore.getState().downloads.map(({ title, status, savePath, extractSubtitles, error }) => ({
      title, status, savePath, extractSubtitles, error: error ?? null,
    }));
  });
  const indicator = () => app.execute(async () => document.querySelector('.title-bar [data-testid="download-indicator"]')?.textContent ?? null);
  try {
    await waitForLibrarySchema(app, { appRoot: true });

    // A portal item: its stored reference names the portal, so the question comes first.
    await inPage(async (title, url) => {
      const { startDownload } = await window.__kemraAutomation.downloads();
      await startDownload(title, url, undefined, 8, undefined, undefined, undefined, 'stalker_vod:1:/media/1.mpg', undefined, 'Movies');
      return true;
    }, FIRST, `${media.liveUrl('first')}?portal=stalker`);
    await app.waitFor(() => app.execute(async () => document.querySelector('.stalker-sub-modal-title')?.textContent ?? null), {
      what: 'the subtitle question',
    }).then((title) => assert.equal(title, FIRST));
    assert.deepEqual(await entries(), []);
    await app.execute(painted);
    console.log(`prompt kept at ${keepScreenshot('downloads_stalker_prompt.png', await app.screenshot())}`);

    await app.click('.stalker-sub-modal-btn.secondary');
    await app.waitFor(async () => (await indicator()) === '1', { what: 'one running download in the title bar', timeoutMs: 20_000 });
    assert.equal(await app.execute(async () => Boolean(document.querySelector('.stalker-sub-modal-backdrop'))), false);

    await inPage(async (title, url) => {
      const { startDownload } = await window.__kemraAutomation.downloads();
      await startDownload(title, url, undefined, undefined, undefined, undefined, undefined, undefined, undefined, 'Movies');
      return true;
    }, SECOND, media.clipUrl('second'));
    const firstPath = join(downloadsFolder, 'Movies', `${FIRST}.mp4`);
    const secondPath = join(downloadsFolder, 'Movies', `${SECOND}.mp4`);
    assert.deepEqual(await entries(), [
      { title: SECOND, status: 'queued', savePath: secondPath, extractSubtitles: true, error: null },
      { title: FIRST, status: 'downloading', savePath: firstPath, extractSubtitles: false, error: null },
    ]);
    assert.equal(await indicator(), '1');

    await app.waitFor(async () => (await entries()).every((entry) => entry.status === 'completed'), {
      what: 'both downloads completed', timeoutMs: 60_000,
    }).catch(async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify(await entries())}`);
    });
    assert.equal(await indicator(), null);
    for (const [path, name] of [[firstPath, 'first'], [secondPath, 'second']]) {
      assert.ok(existsSync(path), `${path} on disk`);
      assert.equal(statSync(path).size, await bodyLength(media.clipUrl(name)), `${path} whole`);
    }

    // The About screen: the system's yt-dlp first, then the per-user copy the update installs.
    await app.click('.title-bar .settings-btn');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.settings-nav-item[data-key="about"]'))), {
      what: 'the settings panel',
    });
    await app.execute(async () => {
      document.querySelector('.settings-nav-item[data-key="about"]').scrollIntoView({ block: 'nearest' });
      return true;
    });
    await app.click('.settings-nav-item[data-key="about"]');
    const facts = () => app.execute(async () => ({
      path: document.querySelector('[data-testid="ytdlp-path"]')?.textContent ?? null,
      version: document.querySelector('[data-testid="ytdlp-version"]')?.textContent ?? null,
      message: document.querySelector('[data-testid="ytdlp-message"]')?.textContent ?? null,
    }));
    const before = await app.waitFor(async () => {
      const shown = await facts();
      return shown.path && shown.path !== 'Loading...' ? shown : null;
    }, { what: 'the yt-dlp facts', timeoutMs: 20_000 });
    assert.equal(before.path, '/usr/bin/yt-dlp');
    const update = () => app.execute(async () => {
      [...document.querySelectorAll('button')].find((button) => button.textContent === 'Update yt-dlp').click();
      return true;
    });
    await update();
    const updated = await app.waitFor(async () => {
      const shown = await facts();
      return shown.message ? shown : null;
    }, { what: 'the update outcome', timeoutMs: 60_000 });
    const target = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'bin', 'yt-dlp');
    assert.deepEqual(updated, { path: target, version: RELEASE, message: `Updated to ${RELEASE}` });
    accessSync(target, constants.X_OK);
    await app.execute(painted);
    console.log(`about kept at ${keepScreenshot('downloads_ytdlp_updated.png', await app.screenshot())}`);

    await update();
    await app.waitFor(async () => (await facts()).message === `Up to date (${RELEASE})`, { what: 'a second update finding it current' });
  } finally {
    await app.close();
    await stopFakes();
  }
});
