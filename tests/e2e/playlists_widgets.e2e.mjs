// End to end: custom playlists and the advanced search in the real program,
// on a seeded library of two sources. The guide's playlist editor links a
// category of the first source into a playlist, marks it as the target and
// puts a channel of the second source into it, drags a row inside the block
// (the stored rows follow), and exports the playlist through the save
// dialog, answered ahead: the file has the header and every channel once.
// Then the title bar's advanced search, narrowed to the second source, lists
// only that source's channels.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  callFromPage, keepScreenshot, postFromPage as post, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { clickTextHolding as clickText, waitForKeyboard } from './pageSteps.mjs';

const binary = process.env.KEMRA_BINARY;

const SOURCES = [
  { id: 'src-a', name: 'Loopback Prime', type: 'm3u', url: 'http://127.0.0.1:9/a.m3u', enabled: true },
  { id: 'src-b', name: 'Loopback Reserve', type: 'm3u', url: 'http://127.0.0.1:9/b.m3u', enabled: true },
];
const CATEGORIES = [['a-news', 'src-a', 'News'], ['b-sport', 'src-b', 'Sport']];
// [stream id, source, category, name]
const CHANNELS = [
  ['a_1', 'src-a', 'a-news', 'Loop Alpha One'],
  ['a_2', 'src-a', 'a-news', 'Loop Alpha Two'],
  ['a_3', 'src-a', 'a-news', 'Loop Alpha Three'],
  ['b_1', 'src-b', 'b-sport', 'Loop Bravo Match'],
  ['b_2', 'src-b', 'b-sport', 'Loop Bravo Goal'],
];
const PLAYLIST = { id: 'pl-road', name: 'Road Trip' };

// Clicks the first `selector` match holding `text` inside the first `container` match holding `containerText`.
function clickWithin(container, containerText, selector, text) {
  const root = [...document.querySelectorAll(container)].find((node) => node.textContent.includes(containerText));
  const found = root && [...root.querySelectorAll(selector)].find((node) => !text || node.textContent.includes(text)
    || node.getAttribute('aria-label') === text);
  found?.click();
  return Promise.resolve(Boolean(found));
}

/** The app and its helpers on the seeded library. */
async function startSeeded(settings = {}) {
  const app = await startKemra({
    binary,
    prepare: withSettingsFile({ settings: { epgRefreshHours: 0, vodRefreshHours: 0, ...settings }, sources: SOURCES }),
  });
  const sql = (operation, query, values = []) => app.execute(`async () => {
    const post = ${post.toString()};
    return post('plugin:sql|${operation}', { db: 'sqlite:kemra.db', query: ${JSON.stringify(query)}, values: ${JSON.stringify(values)} });
  }`);
  const inPage = (fn, ...args) => app.execute(`async () => (${fn.toString()})(...${JSON.stringify(args)})`);
  const present = (selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);
  const texts = (selector) => app.execute(`async () => [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent.trim())`);
  const shown = (selector, what, timeoutMs = 30_000) => app.waitFor(() => present(selector), { what, timeoutMs });
  const keep = async (name) => {
    await app.execute(async () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
    console.log(`${name} kept at ${keepScreenshot(name, await app.screenshot())}`);
  };
  await waitForLibrarySchema(app, { appRoot: true });
  for (const [id, source, name] of CATEGORIES) {
    await sql('execute', 'INSERT INTO categories (category_id, source_id, category_name, display_order, enabled) VALUES ($1, $2, $3, 0, 1)',
      [id, source, name]);
  }
  for (const { id } of SOURCES) await sql('execute', 'INSERT OR IGNORE INTO sourcesMeta (source_id) VALUES ($1)', [id]);
  for (const [id, source, category, name] of CHANNELS) {
    await sql('execute', 'INSERT INTO channels (stream_id, source_id, category_ids, name, enabled, direct_url) VALUES ($1, $2, $3, $4, 1, $5)',
      [id, source, JSON.stringify([category]), name, `http://127.0.0.1:9/${id}.ts`]);
    await sql('execute', 'INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id) VALUES ($1, $2, $3)', [id, source, category]);
  }
  await sql('execute', 'INSERT INTO custom_playlists (playlist_id, name, display_order, created_at) VALUES ($1, $2, 0, $3)',
    [PLAYLIST.id, PLAYLIST.name, Date.now()]);
  return { app, sql, inPage, present, texts, shown, keep };
}

test('a playlist is composed, reordered and exported, and an advanced search keeps to one source', { timeout: 300_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const folder = mkdtempSync(join(tmpdir(), 'kemra-playlist-export-'));
  const { app, sql, inPage, texts, shown, keep } = await startSeeded();
  try {
    // The guide opens the playlists manager (as its "Playlist Editor" tool does); the playlist's name opens its editor.
    await waitForKeyboard(app);
    await app.pressKey('g');
    await app.waitFor(() => app.execute(async () => {
      (await window.__kemraAutomation.guide()).openCustomPlaylistsManager();
      await new Promise((resolve) => setTimeout(resolve, 200));
      return Boolean(document.querySelector('.playlists-manager'));
    }), { what: 'the playlists manager' });
    await app.waitFor(() => inPage(clickText, '.playlists-manager-name.is-link', PLAYLIST.name), { what: 'the playlist row' });
    await shown('.playlist-editor', 'the playlist editor');
    await app.waitFor(async () => (await texts('.playlist-editor-empty strong')).includes('Playlist is Empty'), { what: 'the empty playlist' });

    // Link the first source's category and make its block the target.
    await app.waitFor(() => inPage(clickWithin, '.playlist-editor-browse-entry', 'Loopback Prime', '.playlist-editor-expand'),
      { what: 'the first source in the browse panel' });
    await app.waitFor(() => inPage(clickWithin, '.playlist-editor-browse-category', 'News', 'button', 'Add category link to playlist'),
      { what: 'the category link button' });
    await shown('.playlist-editor-block[data-block-key^="link:"]', 'the linked block');
    const [{ id: linkId }] = await sql('select', 'SELECT id FROM playlist_category_links WHERE playlist_id = $1', [PLAYLIST.id]);
    const block = `.playlist-editor-block[data-block-key="link:${linkId}"]`;
    await app.click(`${block} .playlist-editor-target`);
    await app.waitFor(async () => (await texts(`${block} .playlist-editor-target`)).join() === 'Target Active', { what: 'the target mark' });

    // A channel of the second source goes into the target block.
    await app.waitFor(() => inPage(clickWithin, '.playlist-editor-browse-entry', 'Loopback Reserve', '.playlist-editor-expand'),
      { what: 'the second source in the browse panel' });
    await app.waitFor(() => inPage(clickWithin, '.playlist-editor-browse-category', 'Sport', '.playlist-editor-expand'),
      { what: 'the second source’s category' });
    await app.waitFor(() => inPage(clickWithin, '.playlist-editor-channel', 'Loop Bravo Match', 'button', 'Add channel to target category'),
      { what: 'the add-channel button' });
    const blockRows = () => sql('select',
      'SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = $1 AND parent_category_id = $2 ORDER BY display_order',
      [PLAYLIST.id, `link:${linkId}`]);
    await app.waitFor(async () => (await blockRows()).map((row) => row.stream_id).join() === 'b_1', { what: 'the hand-added row' });

    // The block lists the hand-added channel first, then its own by name; a drag fixes the order as rows.
    await app.click(`${block} > .playlist-editor-row .playlist-editor-expand`);
    const shownOrder = () => app.execute(async (selector) => [...document.querySelectorAll(`${selector} [data-stream-id]`)]
      .map((row) => row.dataset.streamId), block);
    await app.waitFor(async () => (await shownOrder()).join() === 'b_1,a_1,a_3,a_2', { what: 'the block’s channels' });
    await app.dragWithKey(null, `${block} [data-stream-id="a_2"] .playlist-editor-handle`,
      `${block} [data-stream-id="b_1"] .playlist-editor-handle`);
    await app.waitFor(async () => (await blockRows()).map((row) => row.stream_id).join() === 'a_2,b_1,a_1,a_3',
      { what: 'the stored order after the drag' });
    await app.waitFor(async () => (await shownOrder()).join() === 'a_2,b_1,a_1,a_3', { what: 'the shown order after the drag' });
    // The block's rows are drawn one under another (its list draws only the rows in view).
    await app.waitFor(async () => {
      const tops = await app.execute(async (selector) => [...document.querySelectorAll(`${selector} [data-stream-id]`)]
        .map((row) => row.getBoundingClientRect().top), block);
      return tops.length === 4 && tops.every((top, i) => i === 0 || top > tops[i - 1]);
    }, { what: 'the block’s rows laid out' });
    await keep('playlists-editor.png');

    // Export through the save dialog, answered ahead: the header and each channel once.
    const file = join(folder, 'road-trip.m3u');
    assert.deepEqual(await callFromPage(app, 'e2e_set_next_dialog_answer', { paths: [file] }), { answer: null });
    await app.waitFor(() => inPage(clickText, '.playlist-editor-head button', 'Export .m3u'), { what: 'the export button' });
    await app.waitFor(async () => (await texts('.message-dialog .confirm-message')).includes('Playlist exported successfully!'),
      { what: 'the export message' });
    const lines = readFileSync(file, 'utf8').split('\n');
    assert.equal(lines[0], '#EXTM3U');
    const urls = lines.filter((line) => line.startsWith('http://'));
    assert.deepEqual(urls, ['a_2', 'b_1', 'a_1', 'a_3'].map((id) => `http://127.0.0.1:9/${id}.ts`));
    assert.equal(lines.filter((line) => line.startsWith('#EXTINF:-1')).length, 4);
    await app.click('.message-dialog .btn-primary');
    await app.waitFor(() => inPage(clickText, '.playlist-editor-head button', 'Close'), { what: 'the editor’s Close' });
    await app.waitFor(() => inPage(clickText, '.playlists-manager-foot button', 'Done'), { what: 'the manager’s Done' });

    // The advanced search on the second source only.
    await app.click('.titlebar-search-advanced');
    await shown('.advanced-search .advanced-search-entry[data-entry-id="src-b"]', 'the advanced search’s sources');
    await app.type('#advanced-search-term', 'loop');
    await app.click('.advanced-search-entry[data-entry-id="src-b"] > .advanced-search-row input[type="checkbox"]');
    await app.waitFor(() => inPage(clickText, '.advanced-search-scope', 'Channels'), { what: 'the Channels scope' });
    await keep('playlists-advanced-search.png');
    await app.click('.advanced-search-foot .btn-primary');
    await app.waitFor(async () => (await texts('.guide-search-view .guide-channel-label')).length > 0, { what: 'the search results' });
    const found = await texts('.guide-search-view .guide-channel-label');
    assert.deepEqual([...found].sort(), ['Loop Bravo Goal', 'Loop Bravo Match']);
    const stored = await app.execute(async () => {
      const { useSettingsStore } = await window.__kemraAutomation.settings();
      const { advancedSearchScope, advancedSearchSourceIds } = useSettingsStore.getState();
      return { advancedSearchScope, advancedSearchSourceIds };
    });
    assert.deepEqual(stored, { advancedSearchScope: 'channels', advancedSearchSourceIds: ['src-b'] });
  } finally {
    await app.close();
    rmSync(folder, { recursive: true, force: true });
  }
});
