// End to end: the playback settings of the real program. A new cache size
// chosen on the Cache tab while a clip plays reaches the running player; a
// navigation tab unticked on the Navigation tab leaves the title bar; the
// Playback tab is kept as a screenshot.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  keepScreenshot, playerProperty, postFromPage as post, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';

const binary = process.env.KEMRA_BINARY;

const storedSettings = (xdg) => {
  try {
    return JSON.parse(readFileSync(join(xdg.XDG_DATA_HOME, 'com.kemra.app', '.settings.dat'), 'utf8')).settings ?? {};
  } catch {
    return {};
  }
};

// Clicks the first match whose trimmed text is `text`.
function clickText(selector, text) {
  const found = [...document.querySelectorAll(selector)].find((node) => node.textContent.trim() === text);
  if (!found) return Promise.resolve(false);
  found.click();
  return Promise.resolve(true);
}

function pageHelpers(app) {
  const inPage = (fn, ...args) => app.execute(`async () => (${fn.toString()})(...${JSON.stringify(args)})`);
  const has = (selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);
  const waitFor = (selector, what, timeoutMs) => app.waitFor(() => has(selector), { what, ...(timeoutMs ? { timeoutMs } : {}) });
  const keep = async (name) => {
    await app.execute(async () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
    console.log(`${name} kept at ${keepScreenshot(name, await app.screenshot())}`);
  };
  const openSettingsTab = async (key) => {
    if (!(await has('.settings-panel'))) {
      await app.pressKey(',');
      await waitFor('.settings-panel .settings-nav-item.active', 'the settings panel');
    }
    await app.execute(async (wanted) => {
      document.querySelector(`.settings-nav-item[data-key="${wanted}"]`).scrollIntoView({ block: 'nearest' });
      return true;
    }, key);
    await app.click(`.settings-nav-item[data-key="${key}"]`);
    await waitFor(`.settings-nav-item.active[data-key="${key}"]`, `the ${key} tab`);
  };
  const closeSettings = async () => {
    await app.click('.settings-panel .settings-close');
    await app.waitFor(async () => !(await has('.settings-panel')), { what: 'the settings panel closed' });
  };
  return { inPage, has, waitFor, keep, openSettingsTab, closeSettings };
}

test('the cache size reaches the playing clip, a hidden tab leaves the title bar, and the Playback tab', { timeout: 280_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['alpha'], seconds: 120 });
  let xdgHome;
  const prepare = (xdg) => {
    xdgHome = xdg;
    withSettingsFile({ settings: { epgRefreshHours: 0, vodRefreshHours: 0 } })(xdg);
  };
  const app = await startKemra({ binary, prepare });
  const page = pageHelpers(app);
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await app.execute(`async () => {
      const post = ${post.toString()};
      return post('plugin:sql|execute', {
        db: 'sqlite:kemra.db',
        query: 'INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ($1, $2, $3, $4, $5, 1, $6)',
        values: ['e2e-clip', 'e2e-source', '["e2e-cat"]', 'Clip One', 1, ${JSON.stringify(media.clipUrl('alpha'))}],
      });
    }`);
    await app.waitFor(() => app.execute(async () => {
      const root = window.__kemraAutomation?.appRoot;
      return root ? root.playChannel('e2e-clip').then(() => true) : null;
    }), { what: 'the app root play operation' });
    await app.waitFor(async () => Number(await playerProperty(app, 'time-pos')) > 0.2, { what: 'the clip playing', timeoutMs: 30_000 });

    // 1 GB on the Cache tab: the running player's demuxer limits follow at once.
    await page.openSettingsTab('cache');
    await page.waitFor('.cache-settings .cache-preset', 'the cache presets');
    assert.ok(await page.inPage(clickText, '.cache-settings .cache-preset', '1 GB'), 'the 1 GB preset is offered');
    await app.waitFor(async () => Number(await playerProperty(app, 'demuxer-max-bytes')) === 1073741824, {
      what: 'demuxer-max-bytes of 1 GB on the playing clip', timeoutMs: 15_000,
    });
    assert.equal(Number(await playerProperty(app, 'demuxer-max-back-bytes')), 1073741824);
    await app.waitFor(() => storedSettings(xdgHome).timeshiftCacheBytes === 1073741824, { what: 'the size in the settings file' });

    // Movies unticked on Navigation: the title bar no longer offers it.
    assert.ok(await page.has('.title-bar .segmented-btn[data-view="movies"]'), 'the title bar starts with Movies');
    await page.openSettingsTab('navigation');
    await page.waitFor('#navTabs-movies', 'the navigation tab list');
    await app.click('#navTabs-movies');
    await page.closeSettings();
    await app.waitFor(async () => !(await page.has('.title-bar .segmented-btn[data-view="movies"]')), { what: 'Movies gone from the title bar' });
    assert.ok(await page.has('.title-bar .segmented-btn[data-view="series"]'), 'Series stays');
    await app.waitFor(() => (storedSettings(xdgHome).navHiddenTabs ?? []).includes('movies'), { what: 'the hidden tab in the settings file' });

    await page.openSettingsTab('playback');
    await page.waitFor('.playback-settings input[name="player-engine"]', 'the Playback tab');
    await page.keep('playback_settings_tab.png');
  } finally {
    await app.close();
    await media.close();
  }
});
