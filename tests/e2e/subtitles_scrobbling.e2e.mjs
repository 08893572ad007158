// End to end: the subtitle services and the audio settings in the real
// program. The OpenSubtitles fake on loopback takes a login typed into the
// Subtitles pane; the pane then shows the account, and the token lives in the
// OS vault, never in the settings file. With a clip playing, choosing
// "Night Mode" on the Audio tab changes the player's audio filter at once.
// The Trakt pane links the account through the device-code view against the
// scrobbling fake, and a title that then plays reaches it as a "start"
// scrobble; the Jellyfin pane's switch shows the Jellyfin tab.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { keepScreenshot, playerProperty, postFromPage as post, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';
import { CONSUMER_KEY, OPENSUBTITLES_ACCOUNT, startSubtitleServices } from '../fakes/subtitle_services.mjs';
import { DEVICE, TRAKT_APP, startScrobbleServices } from '../fakes/scrobble_services.mjs';
import { openSettingsTab } from './settingsPanel.mjs';

const binary = process.env.KEMRA_BINARY;

const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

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

// The sidebar scrolls: a tab further down is brought into view before it is clicked.
test('an OpenSubtitles login in the Subtitles pane, and Night Mode while a clip plays', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const services = await startSubtitleServices();
  const media = await startMediaServer({ clips: ['night'], seconds: 120 });
  const app = await startKemra({
    binary,
    endpoints: { opensubtitles: services.fake.openSubtitlesBase, subsource: services.fake.subSourceBase },
    prepare: withSettingsFile({ settings: { startupView: 'none', openSubtitlesConsumerKey: CONSUMER_KEY } }),
  });
  const settingsFile = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', '.settings.dat');
  const fileText = () => (existsSync(settingsFile) ? readFileSync(settingsFile, 'utf8') : '');
  const stored = () => {
    try {
      return JSON.parse(fileText()).settings?.subtitleSettings ?? {};
    } catch {
      return {};
    }
  };
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await openSettingsTab(app, 'subtitles');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.subtitles-screen .subtitles-login'))), {
      what: 'the Subtitles pane',
    });

    await app.type('.subtitles-login input[type="text"]', OPENSUBTITLES_ACCOUNT.username);
    await app.type('.subtitles-login input[type="password"]', OPENSUBTITLES_ACCOUNT.password);
    await app.click('.subtitles-login button[type="submit"]');
    const shown = await app.waitFor(() => app.execute(async () => document.querySelector('.subtitles-account-name')?.textContent ?? null), {
      what: 'the logged-in account',
    });
    assert.match(shown, new RegExp(`^Logged in as ${OPENSUBTITLES_ACCOUNT.username}`));
    assert.match(shown, /\(Sub leecher\)/);
    const login = services.fake.requests.find((request) => request.route === 'POST /os/api/v1/login');
    assert.equal(login.headers['api-key'], CONSUMER_KEY);
    assert.deepEqual(login.body, OPENSUBTITLES_ACCOUNT);
    await app.execute(painted);
    console.log(`logged-in pane kept at ${keepScreenshot('subtitles_pane_logged_in.png', await app.screenshot())}`);

    // The token went to the vault; the file holds the login's name only.
    const [token] = [...services.fake.tokens];
    await app.waitFor(async () => (await vaultEntry(app, 'subtitleSettings.openSubtitlesToken')) === token, {
      what: 'the token in the vault',
    });
    await app.waitFor(() => stored().openSubtitlesUsername === OPENSUBTITLES_ACCOUNT.username, {
      what: 'the login state in the settings file',
    });
    assert.ok(!fileText().includes(token), 'the settings file holds the token');
    assert.ok(!fileText().includes(OPENSUBTITLES_ACCOUNT.password), 'the settings file holds the password');

    // A clip plays; the Audio tab's Night Mode reaches the running player.
    await app.execute(`async (url) => {
      const post = ${post.toString()};
      await post('plugin:sql|execute', {
        db: 'sqlite:kemra.db',
        query: 'INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ($1, $2, $3, $4, $5, 1, $6)',
        values: ['e2e-night', 'e2e-source', '["e2e-cat"]', 'Night Channel', 1, url],
      });
      return true;
    }`, media.clipUrl('night'));
    await app.waitFor(() => app.execute(async () => {
      const root = window.__kemraAutomation?.appRoot;
      return root ? root.playChannel('e2e-night').then(() => true) : false;
    }), { what: 'the app root play operation' });
    await app.waitFor(async () => (await playerProperty(app, 'path')) === media.clipUrl('night')
      && Number(await playerProperty(app, 'time-pos')) > 0.2, { what: 'the clip playing', timeoutMs: 30_000 });
    const before = await playerProperty(app, 'af');
    assert.ok(!JSON.stringify(before).includes('acompressor'), `the audio filter before: ${JSON.stringify(before)}`);

    if (!(await app.execute(async () => Boolean(document.querySelector('.subtitles-screen'))))) await openSettingsTab(app, 'subtitles');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.subtitles-screen [role="tab"]'))), {
      what: 'the Subtitles pane over the player',
    });
    await app.execute(async () => {
      [...document.querySelectorAll('.subtitles-screen [role="tab"]')].find((tab) => tab.textContent === 'Audio').click();
      return true;
    });
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.audio-profiles'))), { what: 'the Audio tab' });
    await app.execute(async () => {
      [...document.querySelectorAll('.audio-profile')].find((button) => button.textContent.startsWith('Night Mode')).click();
      return true;
    });
    const filter = await app.waitFor(async () => {
      const value = await playerProperty(app, 'af');
      return JSON.stringify(value).includes('acompressor') ? value : null;
    }, { what: "the night profile in mpv's audio filter" });
    assert.match(JSON.stringify(filter), /acompressor/);
    await app.execute(painted);
    console.log(`audio tab kept at ${keepScreenshot('subtitles_pane_audio.png', await app.screenshot())}`);
    assert.equal(await playerProperty(app, 'path'), media.clipUrl('night'), 'the clip still plays');
    await app.waitFor(() => stored().audioProfile === 'night', { what: 'the profile in the settings file' });
  } finally {
    await app.close();
    await media.close();
    await services.close();
  }
});

test('Trakt linked through the device code, a playing title scrobbled, and the Jellyfin tab switched on', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const services = await startScrobbleServices({ interval: 1 });
  const media = await startMediaServer({ clips: ['heat'], seconds: 120 });
  const app = await startKemra({
    binary,
    endpoints: { trakt: services.url, simkl: `${services.url}/simkl`, posters: `${services.url}/posters` },
    prepare: withSettingsFile({
      settings: { startupView: 'none', traktClientId: TRAKT_APP.clientId, traktClientSecret: TRAKT_APP.clientSecret },
    }),
  });
  const settingsFile = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', '.settings.dat');
  const fileText = () => (existsSync(settingsFile) ? readFileSync(settingsFile, 'utf8') : '');
  const pane = (selector) => app.execute(async (wanted) => document.querySelector(wanted)?.textContent ?? null, selector);
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await openSettingsTab(app, 'scrobbling');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.scrobble-screen .btn-primary:not(:disabled)'))), {
      what: 'the Trakt pane with its connect button',
    });
    await app.click('.scrobble-screen .btn-primary');
    assert.equal(await app.waitFor(() => pane('.scrobble-code'), { what: 'the device code' }), DEVICE.userCode);
    const waiting = await app.waitFor(() => pane('.scrobble-waiting'), { what: 'the countdown' });
    assert.match(waiting, /^Waiting for verification\.\.\. \((9|10)m \d+s\)$/);
    await app.execute(painted);
    console.log(`device-code view kept at ${keepScreenshot('trakt_device_code.png', await app.screenshot())}`);

    services.fake.approveDevice();
    await app.waitFor(async () => (await pane('.scrobble-screen .settings-status-dot')) === 'Connected', {
      what: 'the linked account', timeoutMs: 20_000,
    });
    await app.waitFor(async () => (await vaultEntry(app, 'traktAccessToken')) === services.fake.tokens.access, {
      what: 'the Trakt token in the vault',
    });
    assert.ok(!fileText().includes(services.fake.tokens.access), 'the settings file holds the access token');
    assert.ok(!fileText().includes(services.fake.tokens.refresh), 'the settings file holds the refresh token');

    // The Jellyfin pane's switch brings the Jellyfin tab into the title bar.
    await app.execute(async () => {
      document.querySelector('.settings-nav-item[data-key="jellyfin"]').scrollIntoView({ block: 'nearest' });
      return true;
    });
    await app.click('.settings-nav-item[data-key="jellyfin"]');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('#jellyfin-enabled'))), { what: 'the Jellyfin pane' });
    assert.equal(await app.execute(async () => Boolean(document.querySelector('.title-bar [data-view="jellyfin"]'))), false);
    await app.click('#jellyfin-enabled');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.title-bar [data-view="jellyfin"]'))), {
      what: 'the Jellyfin tab in the title bar',
    });
    await app.waitFor(() => app.execute(async () => document.querySelector('#jellyfin-server-url')?.disabled === false), {
      what: 'the server field enabled',
    });
    await app.execute(painted);
    console.log(`Jellyfin pane kept at ${keepScreenshot('jellyfin_pane.png', await app.screenshot())}`);

    // A title plays: the linked account gets its "start".
    await app.execute(async (url) => {
      window.dispatchEvent(new CustomEvent('kemra:stremio-play', {
        detail: { stream: { url }, meta: { id: 'tt0113277', imdb_id: 'tt0113277', type: 'movie', name: 'Heat', year: 1995 } },
      }));
      return true;
    }, media.clipUrl('heat'));
    const start = await app.waitFor(() => services.fake.calls('trakt', '/scrobble/start')[0] ?? null, {
      what: 'a start scrobble at the fake', timeoutMs: 30_000,
    });
    assert.equal(start.headers.authorization, `Bearer ${services.fake.tokens.access}`);
    assert.deepEqual(start.body.movie, { title: 'Heat', year: 1995, ids: { imdb: 'tt0113277' } });
  } finally {
    await app.close();
    await media.close();
    await services.close();
  }
});
