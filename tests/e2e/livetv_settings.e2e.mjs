// End to end: the live-TV settings of the real program on a seeded library of
// two sources. "3 Column View" on the EPG Grid tab turns the open guide into
// its three-column layout; a global guide link to the loopback XMLTV guide is
// added, synced and its matches viewer shows the matched channel with its
// programmes; the custom playlists manager creates, renames and drags a
// playlist into the sidebar's stored owner order; the default category chosen
// in the picker is where the guide opens after a restart; and a Data Refresh
// choice lands in the settings file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot, postFromPage as post, removeHome, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { start as startGuide } from '../fakes/xmltv_server.mjs';
import { openSettingsTab as openSharedSettingsTab } from './settingsPanel.mjs';
import { clickExactText as clickText, storedSettings, waitForKeyboard } from './pageSteps.mjs';

const binary = process.env.KEMRA_BINARY;
const ENTER = '\uE007';

const SOURCES = [
  { id: 'alpha', name: 'Alpha TV', type: 'm3u', url: 'http://127.0.0.1:9/alpha.m3u', enabled: true },
  { id: 'beta', name: 'Beta TV', type: 'm3u', url: 'http://127.0.0.1:9/beta.m3u', enabled: true },
];

// Alpha: News (News One on the guide's ch1.tv, News Two on none) and Sport
// (Sport One on ch2.tv, Sport Two); Beta: Music (Music One on ch1.tv too).
const CHANNELS = [
  ['alpha_n1', 'alpha', 'a-news', 'News One', 'ch1.tv'],
  ['alpha_n2', 'alpha', 'a-news', 'News Two', ''],
  ['alpha_s1', 'alpha', 'a-sport', 'Sport One', 'ch2.tv'],
  ['alpha_s2', 'alpha', 'a-sport', 'Sport Two', ''],
  ['beta_m1', 'beta', 'b-music', 'Music One', 'ch1.tv'],
];

function seedStatements() {
  const statements = [
    ['a-news', 'alpha', 'News', 0], ['a-sport', 'alpha', 'Sport', 1], ['b-music', 'beta', 'Music', 0],
  ].map((row) => ['INSERT INTO categories (category_id, source_id, category_name, display_order, enabled) VALUES ($1, $2, $3, $4, 1)', row]);
  for (const [id, source, category, name, guideId] of CHANNELS) {
    statements.push(['INSERT INTO channels (stream_id, source_id, category_ids, name, epg_channel_id, enabled, direct_url) VALUES ($1, $2, $3, $4, $5, 1, $6)',
      [id, source, JSON.stringify([category]), name, guideId, `http://127.0.0.1:9/${id}.ts`]]);
    statements.push(['INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id) VALUES ($1, $2, $3)', [id, source, category]]);
  }
  return statements;
}

test('the live-TV settings change the guide, sync a guide link, order playlists and open on the default category', { timeout: 290_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const guide = await startGuide({ channels: 3, programmes: 4 });
  // No automatic refresh: the sources' addresses lead nowhere.
  const prepare = withSettingsFile({ settings: { epgRefreshHours: 0, vodRefreshHours: 0 }, sources: SOURCES });
  let app = await startKemra({ binary, prepare, keepHome: true });
  const sql = (operation, query, values = []) => app.execute(`async () => {
    const post = ${post.toString()};
    return post('plugin:sql|${operation}', { db: 'sqlite:kemra.db', query: ${JSON.stringify(query)}, values: ${JSON.stringify(values)} });
  }`);
  const inPage = (fn, ...args) => app.execute(`async () => (${fn.toString()})(...${JSON.stringify(args)})`);
  const has = (selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);
  const waitFor = (selector, what, timeoutMs) => app.waitFor(() => has(selector), { what, ...(timeoutMs ? { timeoutMs } : {}) });
  const keep = async (name) => {
    await app.execute(async () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
    console.log(`${name} kept at ${keepScreenshot(name, await app.screenshot())}`);
  };
  const openSettingsTab = (key) => openSharedSettingsTab(app, key);
  const closeSettings = async () => {
    await app.click('.settings-panel .settings-close');
    await app.waitFor(async () => !(await has('.settings-panel')), { what: 'the settings panel closed' });
  };
  const openGuide = async () => {
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar.visible .settings-btn'))
      && !document.getElementById('boot-splash')), { what: 'the title bar' });
    await waitForKeyboard(app);
    await app.pressKey('g');
    await waitFor('.guide-panel.visible .guide-channel-row', 'the guide with its channels', 30_000);
  };
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    for (const [query, values] of seedStatements()) await sql('execute', query, values);
    await openGuide();
    assert.equal(await has('.guide-grid.alt-mode'), false, 'the guide starts in its timeline layout');

    // "3 Column View" turns the guide into its three columns.
    await app.pressKey(',');
    await waitFor('.settings-panel .settings-nav-item.active', 'the settings panel over the guide');
    await openSettingsTab('livetv');
    await waitFor('.livetv-settings-body[data-tab="epg"] #livetv-epgThreeColumn', 'the EPG Grid tab');
    await app.click('#livetv-epgThreeColumn');
    await keep('livetv_settings_epg_grid.png');
    await closeSettings();
    await waitFor('.guide-panel.visible .guide-grid.alt-mode .guide-channel-row.alt-mode', 'the guide in three columns');
    assert.ok(await has('.guide-top-section.alternate-view .guide-alt-right-pane'), 'the preview stacked above the schedule pane');
    assert.equal(storedSettings(app.xdg).epgThreeColumn, true);
    await keep('livetv_settings_three_columns.png');

    // A global guide link to the loopback guide, synced, and what it matched.
    await openSettingsTab('sources');
    await waitFor('.sources-screen .pill-tabs', 'the sources screen');
    assert.ok(await inPage(clickText, '.sources-screen > .pill-tabs .pill-tab', 'EPG Sources'), 'the EPG Sources tab');
    await waitFor('.epg-sources-tab', 'the EPG Sources tab');
    await app.click('.epg-sources-tab .sources-head-buttons .btn-primary');
    await waitFor('.global-epg-dialog', 'the link dialog');
    await app.type('#global-epg-name', 'Loopback Guide');
    await app.type('#global-epg-url', `${guide.url}/guide.xml`);
    assert.ok(await inPage(clickText, '.global-epg-dialog .source-field-row button', 'Select All'), 'the select-all button');
    await app.click('.global-epg-dialog .source-editor-buttons .btn-primary');
    await app.waitFor(async () => !(await has('.global-epg-dialog')), { what: 'the link dialog closed' });
    await app.click('.epg-link-item .epg-link-sync');
    const totals = await app.waitFor(() => app.execute(async () => document.querySelector('.epg-link-item .source-chip.accent')?.textContent ?? null),
      { what: 'the link\'s sync totals', timeoutMs: 60_000 });
    assert.match(totals, /3 channels/);
    assert.ok(guide.fake.requests >= 1);
    assert.ok(await inPage(clickText, '.epg-link-item button', 'View EPG Channels & Matches'), 'the matches button');
    await waitFor('.epg-matches-modal .epg-matches-row', 'the matched channels');
    const viewer = await app.waitFor(() => app.execute(async () => {
      const programs = [...document.querySelectorAll('.epg-matches-detail .epg-matches-program-title')].map((node) => node.textContent);
      if (programs.length === 0) return null;
      return {
        rows: [...document.querySelectorAll('.epg-matches-row')].map((row) => row.querySelector('.epg-matches-row-name').textContent),
        chosen: document.querySelector('.epg-matches-detail h4').textContent,
        programs,
      };
    }), { what: 'the chosen channel\'s programmes' });
    assert.deepEqual(viewer.rows, ['Music One', 'News One', 'Sport One']);
    assert.equal(viewer.chosen, 'Music One');
    assert.deepEqual(viewer.programs, ['Show 1 on 1', 'Show 2 on 1', 'Show 3 on 1', 'Show 4 on 1']);
    await app.click('.epg-matches-row:nth-child(3)');
    await app.waitFor(() => app.execute(async () => document.querySelector('.epg-matches-detail .epg-matches-program-title')?.textContent === 'Show 1 on 2'),
      { what: 'Sport One\'s programmes' });
    await keep('livetv_settings_matches.png');
    await app.click('.epg-matches-header button');
    await app.waitFor(async () => !(await has('.epg-matches-modal')), { what: 'the viewer closed' });

    // The default category, chosen in the picker, waits for the restart.
    await openSettingsTab('livetv');
    await waitFor('.livetv-settings-tabs [data-tab="sort-order"]', 'the LiveTV tabs');
    await app.click('.livetv-settings-tabs [data-tab="sort-order"]');
    await waitFor('.default-category-button', 'the default category button');
    await app.click('.default-category-button');
    await waitFor('.default-category-picker .default-category-source[data-source-id="alpha"]', 'the picker with its sources');
    await app.click('.default-category-source[data-source-id="alpha"] .default-category-source-head');
    await keep('livetv_settings_picker.png');
    assert.ok(await inPage(clickText, '.default-category-source[data-source-id="alpha"] .default-category-row-text > span', 'Sport'), 'the Sport row');
    await app.waitFor(async () => !(await has('.default-category-picker')), { what: 'the picker closed' });
    assert.equal(await app.execute(async () => document.querySelector('.default-category-button span').textContent), 'Sport');
    await app.waitFor(() => storedSettings(app.xdg).defaultCategory === 'a-sport', { what: 'the default category in the settings file' });
    await closeSettings();

    // The playlists manager over the guide: create, rename, then drag the playlist to the top.
    await app.execute(async () => {
      (await window.__kemraAutomation.guide()).openCustomPlaylistsManager();
      return true;
    });
    await waitFor('.playlists-manager .playlists-manager-row[data-entry-id="beta"]', 'the playlists manager with the sources');
    await app.click('.playlists-manager-toolbar .playlists-manager-create');
    await waitFor('.playlists-manager-toolbar .playlists-manager-field', 'the name field');
    await app.type('.playlists-manager-toolbar .playlists-manager-field', 'Evening');
    await app.pressKey(ENTER);
    const playlistId = await app.waitFor(async () => (await sql('select', "SELECT playlist_id FROM custom_playlists WHERE name = 'Evening'"))[0]?.playlist_id,
      { what: 'the new playlist in kemra.db' });
    // A new playlist opens in the playlist editor; closing it goes back to the manager.
    await waitFor('.playlist-editor', 'the playlist editor of the new playlist');
    assert.ok(await inPage(clickText, '.playlist-editor-head button', 'Close'), 'the editor’s Close');
    const row = `.playlists-manager-row[data-entry-id="playlist:${playlistId}"]`;
    await waitFor(row, 'the new playlist row');
    assert.ok(await inPage(clickText, `${row} .playlists-manager-action`, 'Rename'), 'the rename button');
    // The field takes the focus with its text selected, so typing replaces the name.
    await app.waitFor(() => app.execute(async (selector) => document.activeElement === document.querySelector(selector)
      && document.activeElement.selectionEnd > 0, `${row} .playlists-manager-field`), { what: 'the rename field focused' });
    await app.type(`${row} .playlists-manager-field`, 'Late Night');
    await app.pressKey(ENTER);
    await app.waitFor(async () => (await sql('select', 'SELECT name FROM custom_playlists WHERE playlist_id = $1', [playlistId]))[0]?.name === 'Late Night',
      { what: 'the renamed playlist in kemra.db' });
    const order = () => app.execute(async () => [...document.querySelectorAll('.playlists-manager-row')].map((node) => node.dataset.entryId));
    assert.deepEqual(await order(), ['alpha', 'beta', `playlist:${playlistId}`]);
    // The rows make way while the drag goes on, so it aims at what stays put: the toolbar just above the first row.
    await app.dragWithKey(null, row, '.playlists-manager-toolbar');
    const stored = await app.waitFor(async () => {
      const [pref] = await sql('select', "SELECT value FROM prefs WHERE key = 'sidebar_sources_order'");
      return pref ? JSON.parse(pref.value) : null;
    }, { what: 'the sidebar order in the prefs' });
    assert.deepEqual(stored, [`playlist:${playlistId}`, 'alpha', 'beta']);
    assert.deepEqual(await order(), stored);
    await keep('livetv_settings_playlists_manager.png');
  } catch (error) {
    await keep('livetv_settings_failure.png').catch(() => {});
    throw error;
  } finally {
    await app.close();
    await guide.close();
  }

  // After the restart the guide opens on Sport; then Data Refresh's choice reaches the file.
  const first = app;
  app = await startKemra({ binary, reuse: first });
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await openGuide();
    await app.waitFor(async () => {
      const names = await app.execute(async () => [...document.querySelectorAll('.guide-channel-row')].map((row) => row.textContent));
      return names.length === 2 && names.every((name) => name.includes('Sport'));
    }, { what: 'the guide on the two Sport channels', timeoutMs: 30_000 });

    await openSettingsTab('sources');
    await waitFor('.sources-screen .pill-tabs', 'the sources screen');
    assert.ok(await inPage(clickText, '.sources-screen > .pill-tabs .pill-tab', 'Data Refresh'), 'the Data Refresh tab');
    await waitFor('#epg-refresh-hours', 'the Data Refresh tab');
    await app.click('#epg-refresh-hours option[value="0.0833333333"]');
    await app.waitFor(() => storedSettings(app.xdg).epgRefreshHours === 0.0833333333, { what: 'five minutes in the settings file' });
    assert.equal(storedSettings(app.xdg).vodRefreshHours, 0);
  } finally {
    await app.close();
    removeHome(first.home);
  }
});
