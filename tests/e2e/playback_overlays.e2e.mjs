// End to end: what the app root places around the real player. A channel
// whose address answers 404 shows the retry overlay over the full-window
// video; a channel on a loopback clip plays, and P shrinks the main window to
// picture-in-picture in its corner and brings it back; a film whose server
// never answers shows its opening overlay; the pop-out player, once open,
// shows its panel, whose close button ends it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import {
  commandOutcome, keepDisplayScreenshot, keepScreenshot, playerProperty, sqlInPage, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { mpvProcesses, start, stopTree } from './processes.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';

const binary = process.env.KEMRA_BINARY;
const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

const insertChannel = (id, name, number, url) => ['execute',
  'INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ($1, $2, $3, $4, $5, 1, $6)',
  [id, 'e2e-source', '["e2e-cat"]', name, number, url]];

test('a dead stream shows the retry overlay over the video; P opens picture-in-picture', { timeout: 300_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['alpha'], seconds: 120 });
  // A server that takes the connection and never answers: the film stays opening.
  const silent = createServer(() => {});
  await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
  // Window placement and size are the window manager's work.
  const windowManager = start('openbox', ['--sm-disable'], process.env);
  const app = await startKemra({ binary, prepare: withSettingsFile({ settings: { overlayAutohideTimer: 120 } }) });
  const win = async (operation, args = {}) => {
    const answer = await app.execute(commandOutcome, `plugin:window|${operation}`, { label: 'main', ...args });
    assert.ok(answer.ok, `${operation}: ${answer.error}`);
    return answer.value;
  };
  const sizeIs = (wanted) => async () => {
    const size = await win('inner_size');
    return size.width === wanted.width && size.height === wanted.height;
  };
  const shown = (selector) => app.execute(async (wanted) => {
    const element = document.querySelector(wanted);
    return element ? element.textContent : null;
  }, selector);
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    const dead = `${media.url}/status/404/dead.ts`;
    await app.execute(sqlInPage([
      insertChannel('e2e-dead', 'Dead News', 1, dead),
      insertChannel('e2e-alpha', 'Alpha News', 2, media.clipUrl('alpha')),
    ]));

    await app.execute(async () => window.__kemraAutomation.appRoot.playChannel('e2e-dead'));
    const retry = await app.waitFor(() => shown('.video-background .stream-retry-overlay'), {
      what: 'the retry overlay over the video', timeoutMs: 60_000,
    });
    assert.match(retry, /Stream disconnected/);
    assert.match(retry, /Attempt \d+ of 20/);
    assert.equal(await app.execute(async () => window.__kemraAutomation.appRoot.state().activeView), 'none');
    await sleep(300);
    console.log(`the retry overlay, kept at ${keepDisplayScreenshot('playback_retry_overlay.png')}`);

    // A normal window first, whose geometry the way back restores.
    if (await win('is_maximized')) await win('unmaximize');
    const before = { width: 1280, height: 720 };
    await win('set_size', before);
    await app.waitFor(sizeIs(before), { what: 'the window at 1280x720', timeoutMs: 20_000 });

    await app.execute(async () => window.__kemraAutomation.appRoot.playChannel('e2e-alpha'));
    await app.waitFor(async () => (await playerProperty(app, 'path')) === media.clipUrl('alpha')
      && Number(await playerProperty(app, 'time-pos')) > 0.5, { what: 'the clip playing', timeoutMs: 30_000 });
    await app.waitFor(async () => (await shown('.video-background .stream-retry-overlay')) === null, {
      what: 'the retry overlay gone once a channel plays',
    });

    await app.pressKey('p');
    await app.waitFor(sizeIs({ width: 480, height: 270 }), { what: 'the window at 480x270', timeoutMs: 20_000 });
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app.pip-mode .pip-drag-layer'))
      && Boolean(document.querySelector('.pip-bar')) && !document.querySelector('.control-bar')), {
      what: 'the small window with its drag layer and small bar',
    });
    assert.equal(await win('is_always_on_top'), true);
    await sleep(500);
    console.log(`picture-in-picture, kept at ${keepDisplayScreenshot('playback_pip.png')}`);

    await app.pressKey('p');
    await app.waitFor(sizeIs(before), { what: 'the window back at 1280x720', timeoutMs: 20_000 });
    assert.equal(await win('is_always_on_top'), false);
    await app.waitFor(() => app.execute(async () => !document.querySelector('.app.pip-mode')), { what: 'picture-in-picture left' });

    // Once more, and back by a double click on the small window's video.
    await app.pressKey('p');
    await app.waitFor(sizeIs({ width: 480, height: 270 }), { what: 'the window small again', timeoutMs: 20_000 });
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.pip-drag-layer'))), { what: 'the drag layer' });
    await app.doubleClickAt('.pip-drag-layer', -100);
    await app.waitFor(sizeIs(before), { what: 'the window back after the double click', timeoutMs: 20_000 });

    // Leaving picture-in-picture returns to the guide; a film plays over the video, as the catalogue pages start it.
    await app.execute(async () => {
      await window.__kemraAutomation.appRoot.stop();
      window.__kemraAutomation.appRoot.showView('none');
      return true;
    });
    await app.execute(async (url) => {
      window.__kemraAutomation.appRoot.playVod({ url, title: 'Big Buck Bunny', year: 2008, type: 'movie', source_id: 'e2e-source' });
      return true;
    }, `http://127.0.0.1:${silent.address().port}/film.mkv`);
    const opening = await app.waitFor(() => shown('.vod-loading-overlay'), { what: 'the film opening', timeoutMs: 20_000 });
    assert.match(opening, /Big Buck Bunny/);
    assert.match(opening, /2008/);
    await sleep(300);
    console.log(`an on-demand item opening, kept at ${keepDisplayScreenshot('playback_vod_opening.png')}`);
    await app.execute(async () => window.__kemraAutomation.appRoot.stop());
    await app.waitFor(async () => (await shown('.vod-loading-overlay')) === null, { what: 'the opening overlay gone at stop' });

    // The pop-out, opened as a view would open it, shows the panel that steers it.
    const runtime = app.xdg.XDG_RUNTIME_DIR;
    const opened = await app.execute(commandOutcome, 'popout_open', {
      url: media.clipUrl('alpha'), alwaysOnTop: false, customParams: '--vo=x11\n--ao=null',
    });
    assert.ok(opened.ok, `popout_open: ${opened.error}`);
    const panel = await app.waitFor(() => shown('.popout-panel'), { what: 'the pop-out panel', timeoutMs: 20_000 });
    assert.match(panel, /Popout Active/);
    await app.moveMouse(600, 400);
    await sleep(800);
    // The page alone: the pop-out's own window may lie over the panel's corner.
    console.log(`the pop-out panel, kept at ${keepScreenshot('playback_popout_panel.png', await app.screenshot())}`);
    await app.click('.popout-panel button[title="Close popout"]');
    await app.waitFor(async () => (await shown('.popout-panel')) === null, { what: 'the panel gone with the pop-out' });
    await app.waitFor(async () => mpvProcesses(runtime, 'mpv-popout-').length === 0, { what: 'the pop-out process ended' });
  } finally {
    await app.close();
    await media.close();
    silent.close();
    await stopTree(windowManager);
  }
});
