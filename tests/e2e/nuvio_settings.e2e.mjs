// End to end: the settings panel's Nuvio tab in the real program against the
// loopback Nuvio service (tests/fakes/nuvio_service.mjs). Signing in lists
// the account's profiles; a locked profile opens with its PIN and syncs; the
// profile's cloud settings are saved to the service. Every request carries
// the service key, and neither the tokens nor the secret settings members
// reach the web view's local storage.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { keepScreenshot, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { openSettingsTab } from './settingsPanel.mjs';
import { ACCOUNT, startNuvioService } from '../fakes/nuvio_service.mjs';

const binary = process.env.KEMRA_BINARY;
const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

const localStorageFolder = (xdg) => join(xdg.XDG_DATA_HOME, 'com.kemra.app', 'webkit', 'localstorage');
// Whether a text is anywhere in the storage files' bytes, journal included, as UTF-16LE or UTF-8.
const storageHolds = (xdg, text) => readdirSync(localStorageFolder(xdg)).some((name) => {
  const bytes = readFileSync(join(localStorageFolder(xdg), name));
  return bytes.includes(Buffer.from(text, 'utf16le')) || bytes.includes(Buffer.from(text, 'utf8'));
});

test('the Nuvio settings tab: sign-in, a PIN profile, its sync and its cloud settings', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const service = await startNuvioService({
    profiles: [
      { profile_index: 1, name: 'Main', avatar_color_hex: '#00d4ff' },
      { profile_index: 2, name: 'Den', avatar_color_hex: '#ffaa00', pin_enabled: true, pin: '2468' },
    ],
    perProfile: {
      2: {
        settings: {
          version: 3,
          features: { tmdb_settings: { enabled: true, apiKey: 'tmdb-secret-key', language: 'en' } },
        },
      },
    },
  });
  const app = await startKemra({
    binary,
    endpoints: { nuvio: service.url },
    prepare: withSettingsFile({ settings: { epgRefreshHours: 0, vodRefreshHours: 0 }, sources: [] }),
  });
  const present = (selector) => app.execute(async (wanted) => Boolean(document.querySelector(wanted)), selector);
  const keep = async (name) => {
    await app.execute(painted);
    console.log(`${name} kept at ${keepScreenshot(name, await app.screenshot())}`);
  };
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await openSettingsTab(app, 'nuvio');
    await app.waitFor(() => present('.nuvio-settings__signin'), { what: 'the sign-in form' });
    await app.type('.nuvio-settings__signin input[type="email"]', ACCOUNT.email);
    await app.type('.nuvio-settings__signin input[type="password"]', ACCOUNT.password);
    await app.click('.nuvio-settings__signin button[type="submit"]');
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.nuvio-settings__profile').length === 2),
      { what: 'the profiles', timeoutMs: 30_000 });

    await app.click('.nuvio-settings__profile:nth-child(2) .nuvio-settings__profile-pick');
    await app.waitFor(() => present('.nuvio-pin-dialog input'), { what: 'the PIN dialog' });
    await keep('nuvio_settings_pin.png');
    await app.type('.nuvio-pin-dialog input', '2468');
    await app.waitFor(async () => (await present('.nuvio-settings__profile.is-active:nth-child(2)'))
      && !(await present('.nuvio-pin-dialog')), { what: 'the unlocked profile', timeoutMs: 30_000 });
    // The sync pulls the profile's blobs, collections, plugins and addons.
    await app.waitFor(() => service.fake.requests.some((request) => request.path.startsWith('rest/v1/addons?profile_id=eq.2')),
      { what: 'the profile synced', timeoutMs: 30_000 });
    const token = await app.waitFor(() => app.execute(async () => {
      const field = [...document.querySelectorAll('.nuvio-settings__cloud input')].find((input) => input.value === 'tmdb-secret-key');
      return Boolean(field);
    }), { what: "the profile's TMDB key in its form" });
    assert.ok(token);

    await app.type('.nuvio-settings__cloud .nuvio-settings__field:last-of-type input', 'torbox-secret');
    await app.click('.nuvio-settings__cloud .btn-primary');
    await app.waitFor(() => present('.message-dialog.is-success'), { what: 'the saved notice', timeoutMs: 30_000 });
    await keep('nuvio_settings_saved.png');
    assert.equal(service.fake.dataOf(2).settings.features.debrid_settings.providerApiKeys.torbox, 'torbox-secret');
    await app.click('.message-dialog .btn-primary');
    await app.execute(async () => {
      document.querySelector('.nuvio-settings').scrollIntoView({ block: 'start' });
      return true;
    });
    await keep('nuvio_settings_signed_in.png');

    assert.deepEqual([...new Set(service.fake.requests.map((request) => Boolean(request.apikey)))], [true]);
    const tokens = [...service.fake.accessTokens.keys(), ...service.fake.refreshTokens.keys()];
    await app.waitFor(() => storageHolds(app.xdg, 'kemra-nuvio-auth'), { what: 'the account stored' });
    for (const secret of [...tokens, 'tmdb-secret-key', 'torbox-secret', ACCOUNT.password]) {
      assert.equal(storageHolds(app.xdg, secret), false, `${secret.slice(0, 8)}… is in the local storage files`);
    }
  } finally {
    await app.close();
    await service.close();
  }
});
