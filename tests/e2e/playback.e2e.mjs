// End to end: a stalled live channel fails over in the real program. Channels
// A (the group's primary) and B share a failover group; A plays in the
// in-process engine from a real-time paced route, then that route stops
// sending. The health poll notices, and the player moves on to B, which plays
// and gets its stream measured into the metadata table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { playerProperty, startKemra, waitForLibrarySchema } from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';

const binary = process.env.KEMRA_BINARY;

const post = async (cmd, args = {}) =>
  JSON.parse(await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })));

function keepScreenshot(name, png) {
  const folder = process.env.KEMRA_E2E_SCREENSHOTS ?? join(process.cwd(), 'screenshots');
  mkdirSync(folder, { recursive: true });
  const file = join(folder, name);
  writeFileSync(file, png);
  return file;
}

const sql = (statements) => `async () => {
  const post = ${post.toString()};
  const answers = [];
  for (const [kind, query, values] of ${JSON.stringify(statements)}) {
    answers.push(await post('plugin:sql|' + kind, { db: 'sqlite:kemra.db', query, values }));
  }
  return answers;
}`;

test('a stalled channel fails over to the next member of its group', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['alpha', 'beta'], seconds: 120 });
  const app = await startKemra({
    binary,
    prepare: (xdg) => {
      const folder = join(xdg.XDG_DATA_HOME, 'com.kemra.app');
      mkdirSync(folder, { recursive: true });
      // A short watchdog keeps the test quick (a starving buffer counts after 3.5 s); the
      // controls and the channel overlay stay up long enough to be seen.
      writeFileSync(join(folder, '.settings.dat'), JSON.stringify({
        settings: { streamWatchdogSeconds: 6, overlayAutohideTimer: 120, channelInfoOverlayEnabled: true },
      }));
    },
  });
  const channels = { a: media.liveUrl('alpha'), b: media.liveUrl('beta') };
  try {
    await waitForLibrarySchema(app);

    await app.execute(sql([
      ['execute', 'INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ($1, $2, $3, $4, $5, 1, $6)',
        ['e2e-a', 'e2e-source', '["e2e-cat"]', 'Alpha News', 1, channels.a]],
      ['execute', 'INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ($1, $2, $3, $4, $5, 1, $6)',
        ['e2e-b', 'e2e-source', '["e2e-cat"]', 'Beta News', 2, channels.b]],
      ['execute', 'INSERT INTO failover_groups (group_id, name, created_at) VALUES ($1, $2, $3)', ['e2e-group', 'News', 1]],
      ['execute', 'INSERT INTO failover_group_members (group_id, stream_id, priority) VALUES ($1, $2, $3)', ['e2e-group', 'e2e-a', 0]],
      ['execute', 'INSERT INTO failover_group_members (group_id, stream_id, priority) VALUES ($1, $2, $3)', ['e2e-group', 'e2e-b', 1]],
    ]));

    const property = (name) => playerProperty(app, name);
    const showControls = () => app.execute(async () => {
      window.dispatchEvent(new CustomEvent('kemra:spatial-activity'));
      return true;
    });
    const playingFrom = async (url) => (await property('path')) === url && Number(await property('time-pos')) > 0.5;

    const asked = await app.waitFor(() => app.execute(async () => {
      const root = window.__kemraAutomation?.appRoot;
      return root ? root.playChannel('e2e-a').then(() => 'asked') : null;
    }), { what: 'the app root play operation' });
    assert.equal(asked, 'asked');
    await app.waitFor(() => playingFrom(channels.a), { what: 'channel A playing', timeoutMs: 30_000 });
    await showControls();
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.channel-overlay .metadata-badge'))), {
      what: 'the channel overlay with its quality badge', timeoutMs: 30_000,
    });
    // The shot shows a frame drawn after the overlay's last change.
    await new Promise((resolve) => { setTimeout(resolve, 500); });
    const playingShot = keepScreenshot('playback_channel_a.png', await app.screenshot());
    console.log(`channel A playing, kept at ${playingShot}`);

    media.stall('alpha');
    await app.waitFor(async () => (await property('path')) === channels.b, {
      what: 'the player failing over to channel B', timeoutMs: 60_000,
    });
    await app.waitFor(() => playingFrom(channels.b), { what: 'channel B playing', timeoutMs: 30_000 });
    const state = await app.execute(async () => window.__kemraAutomation.appRoot.state());
    assert.equal(state.currentChannel, 'e2e-b');
    assert.ok(media.requests.includes('/live/beta.ts'), 'the player fetched channel B');

    const row = await app.waitFor(async () => {
      const [rows] = await app.execute(sql([
        ['select', 'SELECT * FROM channelMetadata WHERE stream_id = $1', ['e2e-b']],
      ]));
      return rows[0] ?? null;
    }, { what: "channel B's metadata row", timeoutMs: 30_000 });
    assert.equal(row.resolution_width, 320);
    assert.equal(row.resolution_height, 180);
    assert.equal(row.quality_label, 'SD');
    assert.equal(row.source_id, 'e2e-source');
    await showControls();
    await app.waitFor(() => app.execute(async () => document.querySelector('.channel-overlay-name')?.textContent === 'Beta News'), {
      what: 'the overlay naming channel B',
    });
    await new Promise((resolve) => { setTimeout(resolve, 500); });
    const failedOverShot = keepScreenshot('playback_failed_over_b.png', await app.screenshot());
    console.log(`failed over to channel B, kept at ${failedOverShot}`);
  } finally {
    await app.close();
    await media.close();
  }
});
