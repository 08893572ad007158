// End to end: channel logos through the disk cache. A seeded library whose
// channels' logos live on a loopback logo host; with caching on the guide's
// tiles show data: URLs, the cache fetches each distinct logo once and, after
// a restart, not at all (nor does the page); a black-on-transparent logo sits on a light tile in
// the real WebKit; clearing the cache from the logo settings empties it and
// the next guide view fetches again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  keepScreenshot, postFromPage as post, removeHome, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { startLogoServer } from '../fakes/logo_server.mjs';
import { waitForKeyboard } from './pageSteps.mjs';

const binary = process.env.KEMRA_BINARY;
// The cache's own downloads carry this User-Agent; the page's image loads and
// analysis downloads do not, so the host can tell the cache's requests apart.
const CACHE_AGENT = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36';
const LOGOS = ['/logos/dark-news.png', '/logos/bright.png'];

async function seed(app, channels) {
  await app.execute(`async (channels) => {
    const post = ${post.toString()};
    for (const [id, name, number, logo] of channels) {
      await post('plugin:sql|execute', {
        db: 'sqlite:kemra.db',
        query: 'INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url, stream_icon) VALUES ($1, $2, $3, $4, $5, 1, $6, $7)',
        values: [id, 'e2e-src', '["e2e-cat"]', name, number, 'http://127.0.0.1:9/none.ts', logo],
      });
    }
    return true;
  }`, channels);
}

const tiles = (app) => app.execute(async () => [...document.querySelectorAll('.guide-channel-row')].map((row) => {
  const tile = row.querySelector('.guide-channel-logo');
  return {
    id: row.querySelector('[data-stream-id]')?.dataset.streamId,
    src: tile?.querySelector('img')?.getAttribute('src') ?? '',
    onLight: Boolean(tile?.classList.contains('logo-on-light')),
  };
}));

async function openGuideWithCachedLogos(app, what) {
  await waitForKeyboard(app);
  await app.pressKey('g');
  await app.waitFor(async () => {
    const shown = await tiles(app);
    return shown.length === 3 && shown.every((tile) => tile.src.startsWith('data:image/png;base64,'));
  }, { what, timeoutMs: 30_000 });
}

// The picture reaches the screen a few frames after the page changed; only the screenshot waits for it.
const settledFrames = (app) => app.execute(async () => {
  for (let i = 0; i < 30; i += 1) await new Promise((resolve) => { requestAnimationFrame(resolve); });
  return true;
});

const cacheRequests = (logos) => LOGOS.map((path) => logos.requests(path, CACHE_AGENT));
const allRequests = (logos) => LOGOS.map((path) => logos.requests(path));

test('the guide shows cached logos, fetched once and kept across a restart until cleared', { timeout: 280_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const logos = await startLogoServer();
  const channels = [
    ['e2e-src_1', 'Night News', 1, logos.url(LOGOS[0])],
    ['e2e-src_2', 'Bright One', 2, logos.url(LOGOS[1])],
    ['e2e-src_3', 'Bright Two', 3, logos.url(LOGOS[1])],
  ];
  const first = await startKemra({
    binary,
    keepHome: true,
    prepare: withSettingsFile({
      settings: { logoCacheEnabled: true },
      sources: [{ id: 'e2e-src', name: 'Loopback TV', type: 'm3u', url: logos.url('/playlist.m3u'), enabled: true }],
    }),
  });
  const folders = { home: first.home, xdg: first.xdg };
  try {
    try {
      await waitForLibrarySchema(first);
      await seed(first, channels);
      await openGuideWithCachedLogos(first, 'data: URLs in all three guide rows');
      assert.deepEqual(cacheRequests(logos), [1, 1], 'the cache fetched each distinct logo once');

      await first.waitFor(async () => (await tiles(first)).find((tile) => tile.id === 'e2e-src_1')?.onLight, {
        what: 'the dark logo on a light tile', timeoutMs: 30_000,
      });
      const shown = await tiles(first);
      assert.deepEqual(shown.map((tile) => tile.onLight), [true, false, false], 'only the dark logo gets a light tile');
      await first.waitFor(() => first.execute(async () => [...document.querySelectorAll('.guide-channel-logo img')]
        .every((img) => img.complete && img.naturalWidth > 0)), { what: 'every logo drawn' });
      await settledFrames(first);
      console.log(`guide logos kept at ${keepScreenshot('logos-guide.png', await first.screenshot())}`);
    } finally {
      await first.close();
    }

    const beforeRestart = allRequests(logos);
    const again = await startKemra({ binary, reuse: folders });
    try {
      await waitForLibrarySchema(again);
      await openGuideWithCachedLogos(again, 'data: URLs after the restart');
      assert.deepEqual(cacheRequests(logos), [1, 1], 'after the restart the logos come from the disk cache');
      await again.waitFor(() => again.execute(async () => [...document.querySelectorAll('.guide-channel-logo img')]
        .every((img) => img.complete && img.naturalWidth > 0)), { what: 'every logo drawn after the restart' });
      assert.deepEqual(allRequests(logos), beforeRestart, 'after the restart nothing asks the logo host');

      await again.click('.title-bar .settings-btn');
      await again.waitFor(() => again.execute(async () => Boolean(document.querySelector('.settings-nav-item[data-key="livetv"]'))), {
        what: 'the settings panel',
      });
      await again.click('.settings-nav-item[data-key="livetv"]');
      await again.waitFor(() => again.execute(async () => Boolean(document.querySelector('.livetv-settings-tabs [data-tab="logos"]'))), {
        what: 'the LiveTV tabs',
      });
      await again.click('.livetv-settings-tabs [data-tab="logos"]');
      const statsText = () => again.execute(async () => document.querySelector('.logo-cache-figures')?.textContent ?? '');
      await again.waitFor(async () => (await statsText()).startsWith('2 Cached Logos'), { what: 'two cached logos in the statistics' });
      await again.execute(async () => {
        const content = document.querySelector('.settings-content');
        content.scrollTop = content.scrollHeight;
        return true;
      });
      await settledFrames(again);
      console.log(`logo settings kept at ${keepScreenshot('logos-settings.png', await again.screenshot())}`);

      await again.execute(async () => {
        [...document.querySelectorAll('.logo-cache-stats button')].find((button) => button.textContent === 'Clear Logo Cache').click();
        return true;
      });
      await again.waitFor(async () => (await statsText()).startsWith('0 Cached Logos'), { what: 'empty statistics after the clear' });

      // Leave the guide and come back: the tiles mount again and ask the emptied cache.
      await again.execute(async () => {
        window.dispatchEvent(new CustomEvent('kemra:navigate-view', { detail: { view: 'none' } }));
        return true;
      });
      await again.waitFor(() => again.execute(async () => document.querySelectorAll('.guide-channel-row').length === 0), {
        what: 'the guide closed',
      });
      await again.pressKey('g');
      await again.waitFor(() => again.execute(async () => document.querySelectorAll('.guide-channel-row').length === 3), {
        what: 'the guide again',
      });
      await again.waitFor(async () => cacheRequests(logos).every((n) => n === 2), {
        what: 'the cache fetching each logo again', timeoutMs: 30_000,
      });
    } finally {
      await again.close();
    }
  } finally {
    removeHome(folders.home);
    await logos.close();
  }
});
