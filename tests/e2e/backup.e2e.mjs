// End to end: Settings -> Export / Import on a seeded library whose source
// keeps its password in the test's keyring. The configuration is exported to
// a file (the save dialog answered ahead), a favourite and an alias are
// changed, and the file is imported again: after the restart both are back,
// the password is still in the keyring and was never in the file. Then the
// timed backups' folder is chosen (a folder dialog answered ahead), "Back up
// now" adds a file there and to the count, and the database check shows its
// line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  callFromPage, keepScreenshot, postFromPage as post, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { seedGuide } from './guide_seed.mjs';
import { painted } from './pageSteps.mjs';

const binary = process.env.KEMRA_BINARY;
const SOURCE_ID = 'e2e-src';
const VAULT_KEY = `source.${SOURCE_ID}`;
const PASSWORD = 'keyring-only pa$$word';
const FAVOURITE = 'e2e-src_1';
const ALIASED = 'e2e-src_2';
const ALIAS = 'Sport Desk';
// The channels point at a port nothing listens on: nothing is played here.
const media = { clipUrl: (name) => `http://127.0.0.1:9/${name}.ts` };
const TIMED_NAME = /^kemra-backup-\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}\.json$/;


const sql = (app, query, values = []) => app.execute(`async (query, values) => {
  const post = ${post.toString()};
  return post('plugin:sql|select', { db: 'sqlite:kemra.db', query, values });
}`, query, values);

const run = (app, query, values = []) => app.execute(`async (query, values) => {
  const post = ${post.toString()};
  await post('plugin:sql|execute', { db: 'sqlite:kemra.db', query, values });
  return true;
}`, query, values);

// The keyring's entry as the shell reads it, past the page's own cache.
async function vaultEntry(app) {
  const outcome = await callFromPage(app, 'plugin:credentials|get', { key: VAULT_KEY });
  return outcome.answer ?? null;
}

const text = (app, selector) => app.execute(
  `async () => document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);

const channelState = async (app) => (await sql(app,
  'SELECT stream_id, is_favorite, alias FROM channels WHERE stream_id IN ($1, $2) ORDER BY stream_id', [FAVOURITE, ALIASED]))
  .map((row) => ({ id: row.stream_id, favourite: Number(row.is_favorite) === 1, alias: row.alias ?? null }));

async function openBackupTab(app) {
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar.visible .settings-btn'))
    && !document.getElementById('boot-splash')), { what: 'the title bar' });
  await app.click('.title-bar .settings-btn');
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.settings-nav-item[data-key="export-import"]'))),
    { what: 'the settings panel' });
  await app.execute(async () => {
    document.querySelector('.settings-nav-item[data-key="export-import"]').scrollIntoView({ block: 'nearest' });
    return true;
  });
  await app.click('.settings-nav-item[data-key="export-import"]');
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.backup-screen [data-testid="backup-count"]'))),
    { what: 'the Export / Import tab' });
}

// Answers the next file or folder dialog with `path`.
async function answerNextDialog(app, path) {
  assert.deepEqual(await callFromPage(app, 'e2e_set_next_dialog_answer', { paths: [path] }), { answer: null });
}

test('a backup is exported, imported back after changes, and written into a chosen folder', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const app = await startKemra({
    binary,
    prepare: withSettingsFile({
      settings: { epgRefreshHours: 0, vodRefreshHours: 0 },
      // A password in the file moves to the keyring when the page first reads the sources.
      sources: [{
        id: SOURCE_ID, name: 'Loopback TV', type: 'xtream', url: 'http://127.0.0.1:9', username: 'anna', password: PASSWORD, enabled: true,
      }],
    }),
  });
  const dataDir = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app');
  const settingsText = () => readFileSync(join(dataDir, '.settings.dat'), 'utf8');
  const exportFolder = join(app.home, 'Exports');
  const exportPath = join(exportFolder, `kemra-backup-${new Date().toISOString().slice(0, 10)}.json`);
  const backupFolder = join(app.home, 'Backups');
  mkdirSync(exportFolder, { recursive: true });
  mkdirSync(backupFolder, { recursive: true });
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await seedGuide(app, media);
    await run(app, 'UPDATE channels SET is_favorite = 1, fav_order = 1 WHERE stream_id = $1', [FAVOURITE]);
    await run(app, 'UPDATE channels SET alias = $1 WHERE stream_id = $2', [ALIAS, ALIASED]);
    await app.waitFor(async () => (await vaultEntry(app))?.includes(PASSWORD) && !settingsText().includes(PASSWORD),
      { what: 'the password moved from the settings file to the keyring' });

    await openBackupTab(app);

    // Export.
    await answerNextDialog(app, exportPath);
    await app.click('.backup-screen [data-action="export"]');
    const exported = await app.waitFor(() => text(app, '[data-testid="backup-status"]'), { what: 'the export status' });
    assert.equal(exported, `Export successful! Saved to ${exportPath}`);
    const fileText = readFileSync(exportPath, 'utf8');
    assert.ok(!fileText.includes(PASSWORD), 'the exported file holds the password');
    const file = JSON.parse(fileText);
    assert.equal(file.version, 13);
    assert.deepEqual(file.sources.map((source) => [source.id, source.username, 'password' in source]), [[SOURCE_ID, 'anna', false]]);
    assert.deepEqual(file.favorites.map((entry) => entry.streamId), [FAVOURITE]);
    assert.deepEqual(file.channelPreferences.map((entry) => [entry.streamId, entry.alias]), [[ALIASED, ALIAS]]);

    // Change what was exported, then import the file again.
    await run(app, 'UPDATE channels SET is_favorite = 0, fav_order = NULL WHERE stream_id = $1', [FAVOURITE]);
    await run(app, 'UPDATE channels SET alias = $1 WHERE stream_id = $2', ['Changed name', ALIASED]);
    assert.deepEqual(await channelState(app), [
      { id: FAVOURITE, favourite: false, alias: null }, { id: ALIASED, favourite: false, alias: 'Changed name' },
    ]);

    await app.click('.backup-screen [data-action="import"]');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.choice-dialog'))), { what: 'the import question' });
    assert.equal(await text(app, '.choice-dialog .btn-danger'), 'Overwrite & Import');
    await answerNextDialog(app, exportPath);
    await app.click('.choice-dialog .btn-danger');
    await app.waitFor(async () => (await text(app, '.confirm-dialog #confirm-title')) === 'Restart Required',
      { what: 'the restart question', timeoutMs: 60_000 });
    await app.execute(async () => {
      window.__backupE2eBeforeRestart = true;
      return true;
    });
    await app.click('.confirm-dialog .btn-primary');
    await app.waitFor(() => app.execute(async () => !window.__backupE2eBeforeRestart && Boolean(window.__kemraAutomation?.appRoot)),
      { what: 'the reloaded page', timeoutMs: 60_000 });

    assert.deepEqual(await channelState(app), [
      { id: FAVOURITE, favourite: true, alias: null }, { id: ALIASED, favourite: false, alias: ALIAS },
    ]);
    assert.ok((await vaultEntry(app))?.includes(PASSWORD), 'the keyring lost the password');
    assert.ok(!settingsText().includes(PASSWORD), 'the settings file holds the password');
    assert.deepEqual(JSON.parse(settingsText()).sources.map((source) => source.id), [SOURCE_ID]);

    // The timed backups' folder, then "Back up now".
    await openBackupTab(app);
    await answerNextDialog(app, backupFolder);
    await app.click('.backup-screen [data-action="choose-folder"]');
    await app.waitFor(async () => (await text(app, '[data-testid="backup-folder"]')) === backupFolder, { what: 'the chosen folder' });
    await app.waitFor(async () => (await text(app, '[data-testid="backup-count"]')) === '0 backup(s) saved', { what: 'the empty count' });
    const kept = JSON.parse(readFileSync(join(dataDir, 'kept_folders.json'), 'utf8'));
    assert.ok(kept.folders.includes(backupFolder), `kept folders: ${JSON.stringify(kept)}`);

    await app.click('.backup-screen [data-action="back-up-now"]');
    await app.waitFor(async () => (await text(app, '[data-testid="backup-count"]')) === '1 backup(s) saved',
      { what: 'the count of one backup', timeoutMs: 30_000 });
    const written = readdirSync(backupFolder);
    assert.equal(written.length, 1);
    assert.match(written[0], TIMED_NAME);
    assert.equal(await text(app, '[data-testid="backup-now-status"]'), `Backup saved: ${join(backupFolder, written[0])}`);
    const timed = readFileSync(join(backupFolder, written[0]), 'utf8');
    assert.ok(!timed.includes(PASSWORD), 'the timed backup holds the password');
    assert.deepEqual(JSON.parse(timed).favorites.map((entry) => entry.streamId), [FAVOURITE]);

    // The database check.
    await app.click('.backup-screen [data-action="check-health"]');
    const line = await app.waitFor(() => text(app, '[data-testid="backup-health"] .backup-health-line'), { what: 'the health line' });
    assert.match(line, /^Database: \d[\d.,]* (B|KB|MB|GB) {2}· {2}WAL: \d[\d.,]* (B|KB|MB|GB) {2}· {2}Opens: yes$/);
    assert.ok(existsSync(join(dataDir, 'kemra.db')));
    await app.execute(async () => {
      const content = document.querySelector('.settings-content');
      content.scrollTop = content.scrollHeight;
      return true;
    });
    await app.execute(painted);
    console.log(`backup tab kept at ${keepScreenshot('backup_tab.png', await app.screenshot())}`);
  } finally {
    await callFromPage(app, 'plugin:credentials|delete', { key: VAULT_KEY }).catch(() => {});
    await app.close();
  }
});
