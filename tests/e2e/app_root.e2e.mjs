// End to end: the app root of the real program. Two channels on loopback
// clips are seeded in kemra.db; the app root's play operation starts the
// first, "g" opens the guide, Escape closes it and ArrowDown plays the
// next channel in the real player.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot, postFromPage as post, startKemra, waitForLibrarySchema } from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';

const binary = process.env.KEMRA_BINARY;
const KEY = { escape: '\uE00C', arrowDown: '\uE015' };

test('the app root opens views by key and plays the next channel', { timeout: 180_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['first', 'second'], seconds: 60 });
  const app = await startKemra({ binary });
  try {
    await waitForLibrarySchema(app);

    const channels = [
      ['e2e-ch-1', 'E2E One', 1, media.clipUrl('first')],
      ['e2e-ch-2', 'E2E Two', 2, media.clipUrl('second')],
    ];
    await app.execute(`async (rows) => {
      const post = ${post.toString()};
      for (const [id, name, number, url] of rows) {
        await post('plugin:sql|execute', {
          db: 'sqlite:kemra.db',
          query: 'INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ($1, $2, $3, $4, $5, 1, $6)',
          values: [id, 'e2e-source', '["e2e-cat"]', name, number, url],
        });
      }
      return true;
    }`, channels);

    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar.visible'))), {
      what: 'the title bar',
    });
    const home = keepScreenshot('app_root_home.png', await app.screenshot());
    console.log(`home screen kept at ${home}`);

    await app.waitFor(() => app.execute(async () => {
      const root = window.__kemraAutomation?.appRoot;
      if (!root) return false;
      root.setSyncStatus({ channelSyncing: true, syncProgress: { done: 2, total: 5 } });
      return Boolean(document.querySelector('.sync-progress-toast [role="progressbar"]'));
    }), { what: 'the sync progress toast' });
    keepScreenshot('app_root_sync_toast.png', await app.screenshot());
    await app.execute(async () => window.__kemraAutomation.appRoot.setSyncStatus({ channelSyncing: false, syncProgress: null }));

    const mpvPath = () => app.execute(async () => {
      try {
        return String(await window.mpv.getProperty('path'));
      } catch (error) {
        return `error: ${error?.message ?? error}`;
      }
    });

    const started = await app.waitFor(() => app.execute(async () => {
      const root = window.__kemraAutomation?.appRoot;
      return root ? root.playChannel('e2e-ch-1').then(() => 'asked') : null;
    }), { what: 'the app root play operation' });
    assert.equal(started, 'asked');
    await app.waitFor(async () => (await mpvPath()) === media.clipUrl('first'), {
      what: 'mpv playing the first channel', timeoutMs: 30_000,
    });

    await app.pressKey('g');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.guide-panel.visible'))), {
      what: 'the guide',
    });
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.view-enter-active'))), {
      what: 'the guide view entered',
    });
    keepScreenshot('app_root_guide.png', await app.screenshot());

    await app.pressKey(KEY.escape);
    await app.waitFor(() => app.execute(async () => window.__kemraAutomation.appRoot.state().activeView === 'none'), {
      what: 'Escape back to the video',
    });

    await app.pressKey(KEY.arrowDown);
    await app.waitFor(async () => (await mpvPath()) === media.clipUrl('second'), {
      what: 'mpv playing the second channel', timeoutMs: 30_000,
    });
    const state = await app.execute(async () => window.__kemraAutomation.appRoot.state());
    assert.deepEqual(state, { activeView: 'none', currentChannel: 'e2e-ch-2' });
    assert.ok(media.requests.includes('/clips/second.ts'), 'the player fetched the second clip');
  } finally {
    await app.close();
    await media.close();
  }
});
