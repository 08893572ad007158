// End to end: a phone paired with the real program. The page starts the phone
// server; the phone gets the whole state on connecting and again on asking,
// the channels of a seeded category, a hostile layout is cut down before it is
// stored and sent on, and a skin picked in the customizer reaches the phone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import {
  keepScreenshot, postFromPage as post, startKemra, waitFor, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { openSocket } from './ws_client.mjs';

const binary = process.env.KEMRA_BINARY;
const H = 3_600_000;
const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Rows of the seeded library: one category of three channels, two of them favourites, and a programme on now.
function seedRows(now) {
  const start = Math.floor(now / H) * H;
  const channel = (id, name, number, favourite) => ({
    stream_id: id, source_id: 'e2e-src', category_ids: ['e2e-news'], name, channel_num: number, is_favorite: favourite, enabled: true,
  });
  return {
    category: { category_id: 'e2e-news', source_id: 'e2e-src', category_name: 'News', enabled: true, channel_count: 3 },
    channels: [
      channel('e2e-src_1', 'Loopback News', 1, true),
      channel('e2e-src_2', 'Loopback World', 2, false),
      channel('e2e-src_3', 'Loopback Weather', 3, true),
    ],
    programme: ['p1', 'e2e-src_1', 'Evening Round-up', 'The day.', new Date(start).toISOString(), new Date(start + H).toISOString(), 'e2e-src'],
  };
}

test('a paired phone mirrors the page, and the customizer restyles it', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  // The Controllers tab applies the stored server state when it opens: the
  // remote is on, on the port the page starts it on, so the tab keeps it running.
  const remotePort = await freePort();
  const app = await startKemra({
    binary,
    // The source is never fetched: its library rows are seeded, and its automatic refresh is off.
    prepare: withSettingsFile({
      settings: { startupView: 'none', epgRefreshHours: 0, remoteControlEnabled: true, remoteControlPort: remotePort },
      sources: [{ id: 'e2e-src', name: 'Loopback TV', type: 'm3u', url: 'http://127.0.0.1:9/none.m3u', enabled: true }],
    }),
  });
  let phone = null;
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    // Written through the page's library tables, so the page's category list hears of the new rows.
    await app.execute(async ({ category, channels, programme }) => {
      const { db } = await window.__kemraAutomation.library();
      await db.categories.put(category);
      for (const row of channels) await db.channels.put(row);
      await db.execute('INSERT INTO programs (id, stream_id, title, description, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?)', programme);
      return true;
    }, seedRows(Date.now()));
    const status = await app.execute(`async () => {
      const post = ${post.toString()};
      await post('web_serve_start', { port: ${remotePort} });
      return post('web_serve_status');
    }`);
    assert.equal(status.running, true);

    phone = await openSocket(status.port, `/api/remote?token=${status.token}`);
    const inbox = [];
    const reading = (async () => {
      for (;;) {
        const frame = await phone.next(600_000).catch(() => null);
        if (frame === null) return;
        inbox.push(JSON.parse(frame));
      }
    })();
    const arrived = (what, check) => waitFor(async () => inbox.find(check), { what, timeoutMs: 30_000 });
    const count = (type) => inbox.filter((message) => message.type === type).length;

    // The connection itself brings the state; the phone's own ask brings it again.
    await arrived('the state on connecting', (m) => m.type === 'initialState');
    phone.send(JSON.stringify({ action: 'getInitialState' }));
    await waitFor(async () => count('initialState') >= 2 && count('sportsData') >= 2, { what: 'the state twice', timeoutMs: 30_000 });
    const state = inbox.find((m) => m.type === 'initialState');
    assert.equal(state.volume >= 0, true);
    assert.equal(state.nowPlaying, null);
    assert.deepEqual(state.categoryTree.virtuals.map((entry) => entry.id), ['__favorites__', '__recent__']);
    // The page's category list loads on its own time; the tree follows it in a state or its own push.
    const ofSource = (tree) => tree?.source_groups.find((entry) => entry.source_id === 'e2e-src');
    const { categoryTree } = await arrived('the seeded category in the tree', (m) => ofSource(m.categoryTree));
    const group = ofSource(categoryTree);
    assert.equal(group.source_name, 'Loopback TV');
    assert.deepEqual(group.categories, [{ id: 'e2e-news', name: 'News', count: 3 }]);
    const favourites = await arrived('the favourites list', (m) => m.type === 'guideData' && m.categoryId === '__favorites__');
    assert.deepEqual(favourites.channels.map((c) => c.name), ['Loopback News', 'Loopback Weather']);

    phone.send(JSON.stringify({ action: 'getGuide', categoryId: 'e2e-news', search: '' }));
    const news = await arrived('the category list', (m) => m.type === 'guideData' && m.categoryId === 'e2e-news');
    assert.deepEqual(news.channels.map((c) => c.stream_id), ['e2e-src_1', 'e2e-src_2', 'e2e-src_3']);
    assert.equal(news.channels[0].current_program.title, 'Evening Round-up');
    assert.match(news.channels[0].current_program.time_remaining, /^\d+m left$/);

    // A hostile layout: only its sound field is kept and sent on.
    phone.send(`{"action":"setRemoteConfig","config":{"__proto__":{"polluted":true},"skin":"x",
      "cornerButtons":{"topLeft":{"customLabel":"${'x'.repeat(10_000)}"}},"quickActions":${JSON.stringify(Array(500).fill('back'))},
      "layout":{"showSearch":false}}}`);
    const hostile = await arrived('the mended layout', (m) => m.type === 'remoteConfig' && m.config.layout.showSearch === false);
    assert.equal(hostile.config.skin, 'modern');
    assert.equal(hostile.config.cornerButtons.topLeft.customLabel, 'Open');
    assert.deepEqual(hostile.config.quickActions, ['back']);
    assert.equal('polluted' in hostile.config, false);

    // The customizer, opened from the Controllers tab: a skin card restyles the phone at once.
    await app.click('.title-bar .settings-btn');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.settings-nav-item[data-key="controllers"]'))),
      { what: 'the settings panel' });
    await app.execute(async () => {
      document.querySelector('.settings-nav-item[data-key="controllers"]').scrollIntoView({ block: 'nearest' });
      return true;
    });
    await app.click('.settings-nav-item[data-key="controllers"]');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.controllers-customize .btn-primary'))),
      { what: 'the Controllers tab' });
    await app.execute(async () => {
      document.querySelector('.controllers-customize .btn-primary').scrollIntoView({ block: 'center' });
      return true;
    });
    await app.click('.controllers-customize .btn-primary');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.remote-customizer .remote-customizer-skin'))),
      { what: 'the customizer' });
    const cards = await app.execute(async () => [...document.querySelectorAll('.remote-customizer-skin')].map((node) => node.textContent));
    assert.equal(cards.length, 8);
    const cyber = cards.indexOf('Cyberpunk Neon') + 1;
    await app.click(`.remote-customizer-skin:nth-child(${cyber})`);
    await arrived('the new skin at the phone', (m) => m.type === 'remoteConfig' && m.config.skin === 'cyberpunk');
    assert.equal(await app.execute(async () => document.querySelector('.remote-preview-phone').classList.contains('skin-cyberpunk')), true);
    await app.execute(painted);
    console.log(`customizer kept at ${keepScreenshot('remote_customizer.png', await app.screenshot())}`);

    phone.close();
    await reading;
  } finally {
    phone?.close();
    await app.close();
  }
});
