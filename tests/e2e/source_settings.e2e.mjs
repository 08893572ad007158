// End to end: a new user adds an Xtream account from the title bar's
// settings, syncs it, hides one of its categories and deletes it again. The
// account is the fake Xtream server on loopback, so the first save is refused
// until LAN sources are allowed on the Network Security tab; the form keeps
// what was typed meanwhile. The password lives in the OS vault, never in the
// settings file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { keepScreenshot, postFromPage as post, startKemra, waitForLibrarySchema } from './harness.mjs';
import { start as startXtream } from '../fakes/xtream_server.mjs';

const binary = process.env.KEMRA_BINARY;
const USERNAME = 'anna@example.com';
const PASSWORD = 'pa#ss word';

// Six channels in three categories, each field of the type the provider API documents.
const liveStreams = () => [
  { num: 1, name: 'News 24', stream_type: 'live', stream_id: 101, stream_icon: '', epg_channel_id: 'news24.example', category_id: '1', tv_archive: 1, tv_archive_duration: 3 },
  { num: 2, name: 'World News', stream_type: 'live', stream_id: 102, stream_icon: '', epg_channel_id: 'world.example', category_id: '1', tv_archive: 0 },
  { num: 3, name: 'Sport One', stream_type: 'live', stream_id: 103, stream_icon: '', epg_channel_id: 'sport1.example', category_id: '2', tv_archive: 1 },
  { num: 4, name: 'Sport Two', stream_type: 'live', stream_id: 104, stream_icon: '', epg_channel_id: '', category_id: '2', tv_archive: 0 },
  { num: 5, name: 'Cartoons', stream_type: 'live', stream_id: 105, stream_icon: '', epg_channel_id: '', category_id: '3', tv_archive: 0 },
  { num: 6, name: 'Toons Plus', stream_type: 'live', stream_id: 106, stream_icon: '', epg_channel_id: '', category_id: '3', tv_archive: 0 },
];

const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

function sql(app, query, values = []) {
  return app.execute(`async (query, values) => {
    const post = ${post.toString()};
    return post('plugin:sql|select', { db: 'sqlite:kemra.db', query, values });
  }`, query, values);
}

function vaultEntry(app, key) {
  return app.execute(`async (key) => {
    const post = ${post.toString()};
    try {
      return (await post('plugin:credentials|get', { key })) ?? null;
    } catch {
      return null;
    }
  }`, key);
}

const text = (app, selector) => app.execute(`async () => document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);

test('an Xtream source is added, synced, one category hidden and the source deleted', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const xtream = await startXtream({ username: USERNAME, password: PASSWORD, liveStreams: liveStreams() });
  const app = await startKemra({ binary });
  const settingsFile = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', '.settings.dat');
  const fileText = () => (existsSync(settingsFile) ? readFileSync(settingsFile, 'utf8') : '');
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar.visible .settings-btn'))
      && !document.getElementById('boot-splash')), { what: 'the title bar' });

    await app.click('.settings-btn');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.settings-panel .sources-tab'))), { what: 'the sources tab' });
    assert.equal(await text(app, '.settings-nav-item.active'), 'Sources');

    // The account is on loopback: the first save is refused at the URL field, in view.
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.sources-add'))), { what: 'the add button' });
    await app.click('.sources-add');
    await app.click('.source-types [data-type="xtream"]');
    await app.type('#source-name', 'My Provider');
    await app.type('#source-url', xtream.url);
    await app.type('#source-username', USERNAME);
    await app.type('#source-password', PASSWORD);
    await app.execute(painted);
    console.log(`editor kept at ${keepScreenshot('source_settings_editor.png', await app.screenshot())}`);
    await app.click('.source-save');
    const refusal = await app.waitFor(() => app.execute(async () => {
      const alert = document.querySelector('.source-error');
      if (!alert) return null;
      const box = alert.getBoundingClientRect();
      const content = document.querySelector('.settings-content').getBoundingClientRect();
      const inView = box.top >= content.top && box.bottom <= content.bottom;
      return inView ? { text: alert.textContent, atUrlField: alert.closest('.source-field')?.querySelector('input')?.id ?? null } : null;
    }), { what: 'the LAN refusal scrolled into view' });
    assert.deepEqual(refusal, {
      text: 'LAN sources are disabled. Enable "Allow LAN Sources" in Security settings first.', atUrlField: 'source-url',
    });
    await app.execute(painted);
    console.log(`LAN refusal kept at ${keepScreenshot('source_settings_lan_refused.png', await app.screenshot())}`);

    await app.click('.settings-panel [data-key="security"]');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('#allow-lan-sources'))), { what: 'the security tab' });
    await app.click('#allow-lan-sources');
    await app.execute(painted);
    console.log(`security tab kept at ${keepScreenshot('source_settings_security.png', await app.screenshot())}`);
    await app.click('.settings-panel [data-key="debug"]');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.debug-tab'))), { what: 'the debug tab' });
    await app.execute(painted);
    console.log(`debug tab kept at ${keepScreenshot('source_settings_debug.png', await app.screenshot())}`);
    await app.click('.settings-panel [data-key="sources"]');

    // Back on the tab, the form holds what was typed.
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('#source-name'))), { what: 'the editor again' });
    assert.deepEqual(await app.execute(async () => ['#source-name', '#source-url', '#source-username', '#source-password']
      .map((selector) => document.querySelector(selector).value)), ['My Provider', xtream.url, USERNAME, PASSWORD]);
    await app.click('.source-save');

    const sourceId = await app.waitFor(() => app.execute(async () => document.querySelector('.source-item')?.dataset.sourceId ?? null), {
      what: 'the new source in the list',
    });
    assert.ok(!fileText().includes(PASSWORD), 'the settings file holds the password');
    assert.ok((await vaultEntry(app, `source.${sourceId}`))?.includes(PASSWORD), 'the vault holds the password');

    await app.click(`.source-item[data-source-id="${sourceId}"] .source-sync`);
    await app.waitFor(async () => (await text(app, `.source-item[data-source-id="${sourceId}"] [data-chip="channels"]`)) === '6 channels', {
      what: 'the "6 channels" chip', timeoutMs: 60_000,
    }).catch(async (error) => {
      const seen = await text(app, '.sources-tab');
      const meta = await sql(app, 'SELECT * FROM sourcesMeta');
      keepScreenshot('source_settings_sync_failed.png', await app.screenshot());
      throw new Error(`${error.message}; the tab shows: ${seen}; sourcesMeta: ${JSON.stringify(meta)}`);
    });
    await app.execute(painted);
    console.log(`synced list kept at ${keepScreenshot('source_settings_list.png', await app.screenshot())}`);

    await app.click(`.source-item[data-source-id="${sourceId}"] .source-categories`);
    const hidden = `${sourceId}_1`;
    await app.waitFor(() => app.execute(async (id) => Boolean(document.querySelector(`.manager-row[data-category-id="${id}"]`)), hidden), {
      what: 'the category manager',
    });
    await app.click(`.manager-row[data-category-id="${hidden}"] input[type="checkbox"]`);
    await app.execute(painted);
    console.log(`category manager kept at ${keepScreenshot('source_settings_categories.png', await app.screenshot())}`);
    await app.click('.manager-save');
    await app.waitFor(async () => {
      const [row] = await sql(app, 'SELECT enabled FROM categories WHERE category_id = $1', [hidden]);
      return row && Number(row.enabled) === 0;
    }, { what: 'the hidden category in kemra.db' });
    await app.waitFor(() => app.execute(async () => !document.querySelector('.manager-modal')), { what: 'the manager to close' });

    await app.click(`.source-item[data-source-id="${sourceId}"] .source-delete`);
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.confirm-dialog'))), { what: 'the delete question' });
    console.log(`delete question kept at ${keepScreenshot('source_settings_delete.png', await app.screenshot())}`);
    await app.click('.confirm-dialog .btn-primary');
    await app.waitFor(() => app.execute(async () => !document.querySelector('.source-item')), { what: 'the empty list' });

    for (const table of ['channels', 'categories', 'channel_categories', 'sourcesMeta', 'programs']) {
      const [row] = await sql(app, `SELECT COUNT(*) AS n FROM ${table} WHERE source_id = $1`, [sourceId]);
      assert.equal(Number(row.n), 0, `${table} still holds rows of the source`);
    }
    assert.equal(await vaultEntry(app, `source.${sourceId}`), null, 'the vault entry outlived the source');
    assert.deepEqual(JSON.parse(fileText()).sources, []);
    assert.ok(!fileText().includes(PASSWORD), 'the settings file holds the password');
  } finally {
    await app.close();
    await xtream.close();
  }
});
