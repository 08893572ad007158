// End to end: the control bar over a live channel in the real window. The
// first of two channels plays with time-shift on from a real-time paced
// route; a mouse move shows the bar, its buttons drive the player, the next
// channel resets the speed, and a click on the bar's left part seeks back into
// the cache until "Live" returns to the edge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  keepDisplayScreenshot, playerProperty, sqlInPage, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';

const binary = process.env.KEMRA_BINARY;
// The player answers flags as "yes"/"no" or as booleans.
const flag = (value) => value === true || value === 'yes';
const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

const insertChannel = (id, name, number, url) => ['execute',
  'INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ($1, $2, $3, $4, $5, 1, $6)',
  [id, 'e2e-source', '["e2e-cat"]', name, number, url]];

test('the control bar drives playback, speed and time-shift', { timeout: 300_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['alpha', 'beta'], seconds: 180 });
  const app = await startKemra({
    binary,
    prepare: withSettingsFile({
      settings: { timeshiftEnabled: true, timeshiftMigrationCheck: true, overlayAutohideTimer: 120, streamWatchdogSeconds: 30 },
    }),
  });
  const urls = { alpha: media.liveUrl('alpha'), beta: media.liveUrl('beta') };
  const text = (selector) => app.execute(async (wanted) => document.querySelector(wanted)?.textContent ?? null, selector);
  const hasTitle = (title) => app.execute(async (wanted) => Boolean(document.querySelector(`.control-bar [title="${wanted}"]`)), title);
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await app.execute(sqlInPage([
      insertChannel('e2e-a', 'Alpha News', 1, urls.alpha),
      insertChannel('e2e-b', 'Beta News', 2, urls.beta),
    ]));
    await app.execute(async () => window.__kemraAutomation.appRoot.playChannel('e2e-a'));
    await app.waitFor(async () => (await playerProperty(app, 'path')) === urls.alpha
      && Number(await playerProperty(app, 'time-pos')) > 0.5, { what: 'channel A playing', timeoutMs: 30_000 });

    await app.moveMouse(400, 300);
    await app.moveMouse(420, 320);
    await app.waitFor(() => app.execute(async () => {
      const bar = document.querySelector('.control-bar');
      return Boolean(bar) && !bar.classList.contains('control-bar-hidden') && getComputedStyle(bar).opacity === '1';
    }), { what: 'the control bar shown after a mouse move' });

    await app.click('.control-bar button[title="Pause (Space)"]');
    await app.waitFor(async () => flag(await playerProperty(app, 'pause')), { what: 'the player paused' });
    await app.waitFor(() => hasTitle('Play (Space)'), { what: 'the play button' });
    await app.click('.control-bar button[title="Play (Space)"]');
    await app.waitFor(async () => !flag(await playerProperty(app, 'pause')), { what: 'the player playing again' });

    await app.click('.control-bar button[title="Playback Speed: 1x"]');
    await app.click('.control-bar .cb-menu-list button:nth-child(3)');
    await app.waitFor(async () => Number(await playerProperty(app, 'speed')) === 1.5, { what: 'speed 1.5' });
    assert.ok(await hasTitle('Playback Speed: 1.5x'));

    await app.pressKey('\uE015'); // ArrowDown: the next channel
    await app.waitFor(async () => (await playerProperty(app, 'path')) === urls.beta, { what: 'channel B loaded', timeoutMs: 30_000 });
    await app.waitFor(async () => Number(await playerProperty(app, 'speed')) === 1, { what: 'speed back to 1' });
    await app.waitFor(() => hasTitle('Playback Speed: 1x'), { what: 'the speed menu at 1x' });

    // Some seconds cached, then a click on the left part of the bar seeks back into them.
    await app.waitFor(() => text('.control-bar .cb-meta'), { what: 'the time-shift line', timeoutMs: 60_000 });
    await app.waitFor(async () => {
      const line = await text('.control-bar .cb-meta');
      const match = /↩ (\d+):(\d\d) buffered/.exec(line ?? '');
      return match && Number(match[1]) * 60 + Number(match[2]) >= 12;
    }, { what: 'twelve seconds cached', timeoutMs: 90_000 });
    assert.match(await text('.control-bar .cb-meta'), /● LIVE/);
    const width = await app.execute(async () => document.querySelector('.control-bar .cb-scrub').getBoundingClientRect().width);
    await app.moveMouse(500, 300);
    await app.clickAt('.control-bar .cb-scrub', -width * 0.45);
    await app.waitFor(async () => /behind live/.test(await text('.control-bar .cb-meta') ?? ''), {
      what: 'the behind-live time', timeoutMs: 20_000,
    });
    await sleep(500);
    const shot = keepDisplayScreenshot('control_bar_behind_live.png');
    console.log(`behind live, kept at ${shot}`);

    await app.click('.control-bar .cb-meta .cb-chip');
    await app.waitFor(async () => /● LIVE/.test(await text('.control-bar .cb-meta') ?? ''), {
      what: 'back at the live edge', timeoutMs: 20_000,
    });
  } finally {
    await app.close();
    await media.close();
  }
});
