// End to end: the Stremio page in the real program against loopback addons
// (tests/fakes/addon_server.mjs), a loopback Stremio account
// (tests/fakes/stremio_account.mjs) and the loopback media server. The
// default addon (the fake's metadata addon in the default's place) installs
// itself and fills the home rows; a stream addon is installed in the addon
// manager; a film's detail lists its streams with their badges and a click
// plays the clip the stream names. Signing in merges the account's addon and
// library, and the sign-in key never reaches the web view's local storage;
// the "strem" settings tab turns the badges off.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  keepScreenshot, playerProperty, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { startAddonServer } from '../fakes/addon_server.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';
import { ACCOUNT, startStremioAccountServer } from '../fakes/stremio_account.mjs';

const binary = process.env.KEMRA_BINARY;
const CLIPS = ['testsrc2', 'smptebars', 'rgbtestsrc', 'testsrc'];
const FILM = 'tt100001';
const SAVED_FILM = 'tt100002';

const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

// The web view keeps local storage per origin in one SQLite file (with its
// journal beside it) under the profile's data folder.
const localStorageFolder = (xdg) => join(xdg.XDG_DATA_HOME, 'com.kemra.app', 'webkit', 'localstorage');
const localStorageFiles = (xdg) => readdirSync(localStorageFolder(xdg)).map((name) => join(localStorageFolder(xdg), name));

// The page's items as the web view stored them (values are UTF-16LE text).
function storedItems(xdg) {
  const file = join(localStorageFolder(xdg), 'kemra_localhost_0.localstorage');
  const rows = execFileSync('sqlite3', ['-readonly', '-separator', '\t', file, 'SELECT key, hex(value) FROM ItemTable'], { encoding: 'utf8' });
  return Object.fromEntries(rows.split('\n').filter(Boolean).map((row) => {
    const [key, hex] = row.split('\t');
    return [key, Buffer.from(hex, 'hex').toString('utf16le')];
  }));
}

// Whether a text is anywhere in the storage files' bytes, journal included, as UTF-16LE or UTF-8.
const storageHolds = (xdg, text) => localStorageFiles(xdg).some((file) => {
  const bytes = readFileSync(file);
  return bytes.includes(Buffer.from(text, 'utf16le')) || bytes.includes(Buffer.from(text, 'utf8'));
});

// In the page: every picture in view has loaded and no entrance is still playing.
async function screenSettled() {
  const inView = (node) => {
    const box = node.getBoundingClientRect();
    return box.width > 0 && box.bottom > 0 && box.top < window.innerHeight && box.right > 0 && box.left < window.innerWidth;
  };
  const waiting = [...document.querySelectorAll('.strem-fade-holder')].some(inView)
    || [...document.images].filter(inView).some((image) => !image.complete)
    || [...document.querySelectorAll('img.strem-fade:not(.is-loaded)')].some((image) => inView(image) && image.naturalWidth > 0);
  const moving = document.getAnimations().some((animation) => animation.playState === 'running'
    && animation.effect?.getTiming().iterations !== Infinity);
  return !waiting && !moving;
}

// In the page: a stream list's rows, each with its name, its addon and its badges (a picture's badge by its text).
async function streamRows() {
  return [...document.querySelectorAll('.strem-detail .addon-stream')].map((row) => ({
    name: row.querySelector('.addon-stream-name')?.textContent,
    via: row.querySelector('.addon-stream-via')?.textContent,
    badges: [...row.querySelectorAll('.stream-badge')].map((badge) => badge.querySelector('img')?.alt ?? badge.textContent),
  }));
}

test('the Stremio page: addons, home rows, streams with badges that play, the account and the badge switch', { timeout: 280_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: CLIPS, seconds: 60 });
  const addons = await startAddonServer({ mediaOrigin: media.url });
  const manifestOf = async (name) => (await fetch(addons.fake.manifestUrl(name))).json();
  const now = new Date().toISOString();
  // The account brings an addon this machine lacks and a film in its library.
  const account = await startStremioAccountServer({
    addons: [{ transportUrl: addons.fake.manifestUrl('slow'), transportName: '', manifest: await manifestOf('slow'), flags: {} }],
    library: [{
      _id: SAVED_FILM, name: 'Fake Movie 2', type: 'movie', poster: `${addons.url}/images/movie-2.svg`, removed: false, temp: false,
      _ctime: now, _mtime: now, state: { timeOffset: 0, duration: 0, video_id: null, flaggedWatched: 0, timesWatched: 0 },
    }],
  });
  const app = await startKemra({
    binary,
    endpoints: { cinemeta: addons.fake.manifestUrl('meta'), stremioApi: account.url },
    prepare: withSettingsFile({
      // The sandbox has no sound server: without a null output the player drops the audio track.
      settings: { epgRefreshHours: 0, vodRefreshHours: 0, mpvParams: '--ao=null' },
      sources: [],
    }),
  });
  const inPage = (fn, ...args) => app.execute(`async () => (${fn.toString()})(...${JSON.stringify(args)})`);
  const texts = (selector) => inPage((wanted) => [...document.querySelectorAll(wanted)].map((node) => node.textContent.trim()), selector);
  const present = (selector) => inPage((wanted) => Boolean(document.querySelector(wanted)), selector);
  const showView = (name) => inPage((wanted) => {
    window.__kemraAutomation.appRoot.showView(wanted);
    return true;
  }, name);
  const keep = async (name) => {
    await app.waitFor(() => app.execute(screenSettled), { what: `the screen settled for ${name}` });
    await app.execute(painted);
    console.log(`${name} kept at ${keepScreenshot(name, await app.screenshot())}`);
  };
  // The top bar's views, in their order.
  const nav = (n) => app.click(`.strem-top .strem-nav .strem-nav__item:nth-child(${n})`);
  const NAV = { home: 1, library: 3, manageAddons: 5 };
  const homeRows = () => app.waitFor(async () => {
    const titles = await texts('.strem-home .strem-row .strem-row__header h3');
    return titles.length > 0 && !(await present('.strem-home .strem-card--skeleton')) ? titles : null;
  }, { what: 'the home rows', timeoutMs: 30_000 });
  const openFilm = async (count) => {
    await app.click(`.strem-home .strem-row .strem-card[data-id="${FILM}"]`);
    return app.waitFor(async () => {
      const rows = await app.execute(streamRows);
      return rows.length === count && !(await present('.strem-detail .addon-note')) ? rows : null;
    }, { what: `the film's ${count} streams`, timeoutMs: 30_000 });
  };
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await showView('stremio');

    // The default addon installs itself; its catalogs are the home rows.
    assert.deepEqual(await homeRows(), [
      'Popular — Movie', 'New — Movie', 'Featured — Movie', 'Popular — Series', 'New — Series', 'Featured — Series',
    ]);
    assert.equal((await texts('.strem-home .strem-row .strem-card .strem-card__name'))[0], 'Fake Movie 1');
    await keep('stremio_home.png');

    // A stream addon installed in the addon manager by its manifest address joins after the default.
    await nav(NAV.manageAddons);
    await app.waitFor(() => present('.addon-manager .addon-manager-install input'), { what: 'the addon manager' });
    await app.type('.addon-manager-install input', addons.fake.manifestUrl('fast'));
    await app.click('.addon-manager-install button[type="submit"]');
    const installed = await app.waitFor(async () => {
      const found = await inPage(() => [...document.querySelectorAll('.addon-manager-item')].map((item) => [
        item.querySelector('.addon-manager-name').firstChild.textContent.trim(), Boolean(item.querySelector('.addon-manager-default')),
      ]));
      return found.length === 2 ? found : null;
    }, { what: 'the stream addon installed' });
    assert.deepEqual(installed, [['Fake Meta', true], ['Fast Streams', false]]);
    await app.click('.addon-manager .dialog-close');
    await app.waitFor(async () => !(await present('.addon-manager')), { what: 'the addon manager closed' });

    // A film's detail lists the stream addon's streams, badged by the default rules and by size.
    const streams = await openFilm(3);
    assert.deepEqual(streams, [
      { name: 'Fast 4K', via: 'via Fast Streams', badges: ['4K', 'Remux', 'DV', 'TrueHD', '7.1', '1.5 GB'] },
      { name: 'Fast HD', via: 'via Fast Streams', badges: ['1080p', 'WEB-DL', 'DD+', '5.1', '500 MB'] },
      { name: 'Fast Torrent', via: 'via Fast Streams', badges: ['720p', 'WEBRip'] },
    ]);
    await keep('stremio_detail_streams.png');

    // A click on a stream plays the clip it names.
    await app.click('.strem-detail .addon-stream:first-child .addon-stream-main');
    await app.waitFor(async () => (await playerProperty(app, 'path')) === media.clipUrl('testsrc2'), {
      what: 'the stream playing', timeoutMs: 30_000,
    });
    await app.waitFor(async () => Number(await playerProperty(app, 'time-pos')) >= 1, { what: 'the clip playing on', timeoutMs: 30_000 });
    assert.ok(media.requests.includes('/clips/testsrc2.ts'));
    await app.execute(async () => window.__kemraAutomation.appRoot.stop());
    await showView('stremio');
    await app.waitFor(() => present('.strem-detail .addon-stream'), { what: 'the detail again' });

    // Signing in merges the account's addon and library; the account gets the whole addon list.
    await app.click('.strem-top .strem-button--primary');
    await app.waitFor(() => present('.stremio-account-dialog input[type="email"]'), { what: 'the account dialog' });
    await app.type('.stremio-account-dialog input[type="email"]', ACCOUNT.email);
    await app.type('.stremio-account-dialog input[type="password"]', ACCOUNT.password);
    await app.click('.stremio-account-submit');
    await app.waitFor(async () => (await present('.stremio-account-signed-in'))
      && !(await present('.stremio-account-signed-in .confirm-buttons .btn-primary:disabled'))
      && account.fake.requests.some((request) => request.method === 'datastoreGet'), { what: 'the first sync', timeoutMs: 30_000 });
    assert.deepEqual(account.fake.addons.map((entry) => entry.transportUrl), ['meta', 'fast', 'slow'].map(addons.fake.manifestUrl));
    await keep('stremio_account.png');
    await app.click('.stremio-account-dialog .dialog-close');
    const merged = await app.waitFor(async () => {
      const rows = await app.execute(streamRows);
      return rows.length === 4 ? rows.map((row) => row.via) : null;
    }, { what: "the account addon's stream", timeoutMs: 30_000 });
    assert.deepEqual(merged, ['via Fast Streams', 'via Fast Streams', 'via Fast Streams', 'via Slow Streams']);
    await nav(NAV.library);
    await app.waitFor(() => present(`.strem-library .strem-grid .strem-card[data-id="${SAVED_FILM}"]`), { what: "the account's film in the watchlist" });

    // The page keeps who is signed in; the key the account gave stays out of local storage.
    const [authKey] = [...account.fake.sessions];
    const stored = await app.waitFor(() => {
      const text = storedItems(app.xdg)['stremio-auth-store'];
      return text && JSON.parse(text).state?.user?.email === ACCOUNT.email ? JSON.parse(text).state : null;
    }, { what: 'the account stored' });
    assert.equal('authKey' in stored, false);
    assert.equal(storageHolds(app.xdg, authKey), false, 'the sign-in key is in the local storage files');
    assert.equal(storageHolds(app.xdg, 'authKey'), false, 'an authKey member is in the local storage files');
    assert.equal(storageHolds(app.xdg, ACCOUNT.password), false, 'the password is in the local storage files');

    // The "strem" settings tab turns the badges off; the stream list then shows none.
    // The title bar hides while a stream plays in full view and shows when the pointer moves.
    await app.moveMouse(600, 12);
    await app.waitFor(() => present('.title-bar.visible .settings-btn'), { what: 'the title bar' });
    await app.click('.title-bar .settings-btn');
    await app.waitFor(() => present('.settings-panel .settings-nav-item.active'), { what: 'the settings panel' });
    await app.execute(async () => {
      document.querySelector('.settings-nav-item[data-key="strem"]').scrollIntoView({ block: 'nearest' });
      return true;
    });
    await app.click('.settings-nav-item[data-key="strem"]');
    await app.waitFor(() => present('.settings-panel .strem-playback .badge-settings'), { what: 'the strem tab' });
    await keep('stremio_settings_tab.png');
    const badgeSwitch = '.settings-panel .badge-settings > label.theme-toggle';
    await app.click(badgeSwitch);
    await app.waitFor(async () => !(await inPage((selector) => document.querySelector(`${selector} input`).checked, badgeSwitch)), {
      what: 'the badges switched off',
    });
    await app.click('.settings-panel .settings-close');
    await app.waitFor(async () => !(await present('.settings-panel')), { what: 'the settings panel closed' });
    await nav(NAV.home);
    await homeRows();
    const unbadged = await openFilm(4);
    assert.deepEqual(unbadged.map((row) => row.badges), [[], [], [], []]);
  } finally {
    await app.close();
    await Promise.all([media.close(), addons.close(), account.close()]);
  }
});
