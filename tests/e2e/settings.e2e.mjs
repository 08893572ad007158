// The page loads its settings from the store file at start and writes a
// changed setting back after the debounce.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startKemra } from './harness.mjs';

const binary = process.env.KEMRA_BINARY;

const settingsFile = (xdg) => join(xdg.XDG_DATA_HOME, 'com.kemra.app', '.settings.dat');

function readSettings(xdg) {
  try {
    return JSON.parse(readFileSync(settingsFile(xdg), 'utf8')).settings ?? null;
  } catch {
    return null;
  }
}

test('settings are loaded from the store file and a change reaches it after the debounce', { timeout: 120_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const app = await startKemra({
    binary,
    prepare: (xdg) => {
      mkdirSync(join(xdg.XDG_DATA_HOME, 'com.kemra.app'), { recursive: true });
      writeFileSync(settingsFile(xdg), JSON.stringify({ settings: { theme: 'glass-ocean', uiScale: 115, modernUiEnabled: 'v2' } }));
    },
  });
  try {
    await app.waitFor(
      () => app.execute(async () => document.querySelector('[data-testid="app-version"]')?.textContent ?? null),
      { what: 'the app root' },
    );
    // The load ran its one-time migrations and wrote them with their markers.
    const migrated = await app.waitFor(() => {
      const settings = readSettings(app.xdg);
      return settings?.timeshiftMigrationCheck === true ? settings : null;
    }, { what: 'the migrations in the settings file' });
    assert.equal(migrated.modernUiEnabled, 'v3');
    assert.equal(migrated.v3DefaultMigrated, true);
    assert.equal(migrated.uiScale, 115);

    const mirror = await app.execute(async () => JSON.parse(localStorage.getItem('app-settings')));
    assert.equal(mirror.appFontFamily, 'inter');

    await app.execute(async () => {
      window.storage.debouncedUpdateSettings({ uiScale: 125 });
      window.storage.debouncedUpdateSettings({ uiScale: 130 });
    });
    const changed = await app.waitFor(() => readSettings(app.xdg)?.uiScale === 130, { what: 'the debounced write' });
    assert.ok(changed);
    assert.equal(readSettings(app.xdg).theme, 'glass-ocean');
  } finally {
    await app.close();
  }
});

test('a settings file that cannot be read is kept aside, the user is told, and new settings are kept', { timeout: 120_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  // What an older version could save: a value 512 levels deep inside the file's object.
  const unreadable = `{"settings":{"theme":"glass-ocean"},"deep":${'['.repeat(512)}${']'.repeat(512)}}`;
  const app = await startKemra({
    binary,
    prepare: (xdg) => {
      mkdirSync(join(xdg.XDG_DATA_HOME, 'com.kemra.app'), { recursive: true });
      writeFileSync(settingsFile(xdg), unreadable);
    },
  });
  try {
    const notice = await app.waitFor(() => app.execute(async () => {
      const toast = document.querySelector('.toast-container .toast.error .toast-message');
      return toast ? toast.textContent : null;
    }), { what: 'the notice about the unreadable settings file', timeoutMs: 60_000 });
    const folder = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app');
    const kept = readdirSync(folder).filter((name) => name.startsWith('.settings.dat.unreadable-'));
    assert.equal(kept.length, 1, readdirSync(folder).join(', '));
    assert.match(kept[0], /^\.settings\.dat\.unreadable-\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}$/);
    assert.equal(readFileSync(join(folder, kept[0]), 'utf8'), unreadable);
    assert.ok(notice.includes(kept[0]), notice);

    await app.execute(async () => { window.storage.debouncedUpdateSettings({ uiScale: 130 }); });
    assert.ok(await app.waitFor(() => readSettings(app.xdg)?.uiScale === 130, { what: 'a setting written after the set-aside' }));
  } finally {
    await app.close();
  }
});
