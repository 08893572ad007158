// End to end: the Nuvio page in the real program against the loopback Nuvio
// service (tests/fakes/nuvio_service.mjs), loopback addons, a provider-script
// repository served here, the debrid fake and the loopback media server.
// The user signs in, unlocks a PIN profile, sees the home rows of a profile
// without a saved layout, opens a film whose streams come from an addon and
// from the script, lets auto-play start the script's clip, plays a TorBox
// file from the library's Cloud tab, and meets the question about an
// unsaved home layout when leaving the page's settings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot, playerProperty, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { startAddonServer } from '../fakes/addon_server.mjs';
import { startDebridServer, TORBOX_KEY } from '../fakes/debrid_server.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';
import { ACCOUNT, startNuvioService } from '../fakes/nuvio_service.mjs';
import { serve } from '../fakes/serve.mjs';

const binary = process.env.KEMRA_BINARY;
const CLIPS = ['testsrc2', 'smptebars', 'rgbtestsrc'];
const FILM = 'tt100001';
const PIN = '2468';

const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

// A provider-script repository: its manifest and one scraper that answers the clip it is given.
function scriptRepository(clipUrl) {
  const code = `
    function getStreams(id, type, season, episode) {
      return Promise.resolve([{ title: 'Script Stream for ' + id, quality: '720p', url: ${JSON.stringify(clipUrl)} }]);
    }
    module.exports = { getStreams };
  `;
  const manifest = {
    name: 'Fake Repo', version: '1.0.0',
    scrapers: [{ id: 'fake-scraper', name: 'Fake Scraper', version: '1.0.0', filename: 'scrapers/fake.js', supportedTypes: ['movie', 'tv'] }],
  };
  return {
    origin: null,
    handle({ path }) {
      if (path === '/repo/manifest.json') return { status: 200, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(manifest) };
      if (path === '/repo/scrapers/fake.js') return { status: 200, headers: { 'Content-Type': 'text/javascript' }, body: code };
      return { status: 404, headers: {}, body: '' };
    },
  };
}

// In the page: every picture in view has loaded and no entrance is still playing.
async function screenSettled() {
  const inView = (node) => {
    const box = node.getBoundingClientRect();
    return box.width > 0 && box.bottom > 0 && box.top < window.innerHeight && box.right > 0 && box.left < window.innerWidth;
  };
  const waiting = [...document.images].filter(inView).some((image) => !image.complete);
  const moving = document.getAnimations().some((animation) => animation.playState === 'running'
    && animation.effect?.getTiming().iterations !== Infinity);
  return !waiting && !moving;
}

test('the Nuvio page: sign-in, a PIN profile, home rows, addon and script streams, auto-play, the Cloud tab, the layout question', { timeout: 280_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: CLIPS, seconds: 60 });
  const addons = await startAddonServer({ mediaOrigin: media.url });
  const repository = await serve(scriptRepository(media.clipUrl('smptebars')));
  const debrid = await startDebridServer({ mediaOrigin: media.url, clipPath: new URL(media.clipUrl('rgbtestsrc')).pathname });
  const rows = (urls) => urls.map((url, index) => ({ url, name: `Row ${index}`, enabled: true, sort_order: index }));
  const service = await startNuvioService({
    profiles: [
      { profile_index: 1, name: 'Main', avatar_color_hex: '#00d4ff' },
      { profile_index: 2, name: 'Family', avatar_color_hex: '#ff007f', pin_enabled: true, pin: PIN },
    ],
    perProfile: {
      2: {
        addons: rows([addons.fake.manifestUrl('cinemeta'), addons.fake.manifestUrl('fast')]),
        plugins: rows([`${repository.url}/repo/manifest.json`]),
        collections: [{ id: 'picks', title: 'Weekend Picks', folders: [
          { id: 'f1', title: 'Classics', coverEmoji: '🎬', tileShape: 'poster', sources: [{ provider: 'addon', addonId: 'cinemeta', type: 'movie', catalogId: 'top' }] },
        ] }],
        settings: { version: 3, features: { debrid_settings: { enabled: true, providerApiKeys: { torbox: TORBOX_KEY } } } },
      },
    },
  });
  const app = await startKemra({
    binary,
    endpoints: { nuvio: service.url, torbox: `${debrid.url}/torbox`, premiumize: `${debrid.url}/premiumize`, cinemeta: addons.fake.manifestUrl('meta') },
    prepare: withSettingsFile({ settings: { epgRefreshHours: 0, vodRefreshHours: 0, mpvParams: '--ao=null' }, sources: [] }),
  });
  const inPage = (fn, ...args) => app.execute(`async () => (${fn.toString()})(...${JSON.stringify(args)})`);
  const texts = (selector) => inPage((wanted) => [...document.querySelectorAll(wanted)].map((node) => node.textContent.trim()), selector);
  const present = (selector) => inPage((wanted) => Boolean(document.querySelector(wanted)), selector);
  const clickText = (selector, text) => inPage((wanted, label) => {
    const found = [...document.querySelectorAll(wanted)].find((node) => node.textContent.trim() === label);
    found?.click();
    return Boolean(found);
  }, selector, text);
  const keep = async (name) => {
    await app.waitFor(() => app.execute(screenSettled), { what: `the screen settled for ${name}` });
    await app.execute(painted);
    console.log(`${name} kept at ${keepScreenshot(name, await app.screenshot())}`);
  };
  const playing = (url) => app.waitFor(async () => (await playerProperty(app, 'path')) === url, { what: `${url} playing`, timeoutMs: 30_000 });
  const backToPage = async () => {
    await app.execute(async () => window.__kemraAutomation.appRoot.stop());
    await inPage(() => {
      window.__kemraAutomation.appRoot.showView('nuvio');
      return true;
    });
    await app.waitFor(() => present('.nuvio-page .nuvio-nav'), { what: 'the Nuvio page again' });
  };
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await inPage(() => {
      window.__kemraAutomation.appRoot.showView('nuvio');
      return true;
    });

    // Signed out: the offline card and its form.
    await app.waitFor(() => present('.nuvio-signin form'), { what: 'the sign-in card' });
    await keep('nuvio_signin.png');
    await app.type('.nuvio-signin input[type="email"]', ACCOUNT.email);
    await app.type('.nuvio-signin input[type="password"]', ACCOUNT.password);
    await app.click('.nuvio-signin button[type="submit"]');

    // Two profiles; the locked one asks its PIN, four digits unlock it.
    await app.waitFor(() => present('.nuvio-profiles .nuvio-profile-tile'), { what: 'the profile tiles', timeoutMs: 30_000 });
    assert.deepEqual(await texts('.nuvio-profile-tile .nuvio-profile-tile__name'), ['Main', 'Family']);
    assert.deepEqual(await texts('.nuvio-profile-tile .nuvio-badge'), ['PIN required']);
    await app.click('.nuvio-profile-tile:nth-child(2)');
    await app.waitFor(() => present('.nuvio-pin-dialog input'), { what: 'the PIN dialog' });
    await keep('nuvio_pin.png');
    await app.type('.nuvio-pin-dialog input', PIN);
    await app.waitFor(async () => (await texts('.nuvio-profile-badge'))[0]?.includes('Family'), { what: 'the family profile active', timeoutMs: 30_000 });

    // No saved layout: the collection, then only the metadata addon's "top" and "imdbRating" rows.
    const homeRows = await app.waitFor(async () => {
      const titles = await texts('.nuvio-home .nuvio-row .nuvio-row__header h3');
      return titles.length >= 5 && !(await present('.nuvio-home .nuvio-card.is-skeleton')) ? titles : null;
    }, { what: 'the home rows', timeoutMs: 40_000 });
    assert.deepEqual(homeRows, ['Weekend Picks', 'Popular - Movies', 'Featured - Movies', 'Popular - Series', 'Featured - Series']);
    await keep('nuvio_home.png');

    // A film: the addon's streams first, the script's after them.
    await app.click(`.nuvio-home .nuvio-row[aria-label="Popular - Movies"] .nuvio-card[title="Fake Movie 1"]`);
    const streams = await app.waitFor(async () => {
      const found = await texts('.nuvio-detail .addon-stream .addon-stream-via');
      return found.length === 4 && !(await present('.nuvio-detail .addon-note')) ? found : null;
    }, { what: "the film's addon and script streams", timeoutMs: 40_000 });
    assert.deepEqual(streams, ['via Fast Streams', 'via Fast Streams', 'via Fast Streams', 'via ⚙ Fake Scraper']);
    await keep('nuvio_detail_streams.png');

    // Auto-play of the provider scripts' streams: opening the film again plays the script's clip.
    await app.execute(async () => {
      const { useAppRootSettings } = await window.__kemraAutomation.appRootSettings();
      useAppRootSettings.setState({ nuvioAutoPlayMode: 'first-stream', nuvioAutoPlaySourceScope: 'enabled-plugins', nuvioAutoPlayTimeout: 0 });
      return true;
    });
    await app.click('.nuvio-detail__content > .nuvio-link');
    await app.click(`.nuvio-home .nuvio-row[aria-label="Popular - Movies"] .nuvio-card[title="Fake Movie 1"]`);
    await playing(media.clipUrl('smptebars'));
    await app.execute(async () => {
      const { useAppRootSettings } = await window.__kemraAutomation.appRootSettings();
      useAppRootSettings.setState({ nuvioAutoPlayMode: 'manual' });
      return true;
    });
    await backToPage();

    // The library's Cloud tab lists the TorBox items; the finished one plays through the player.
    await app.click('.nuvio-nav .nuvio-nav__item:nth-child(2)');
    await app.waitFor(() => clickText('.nuvio-library .nuvio-chip', 'Cloud'), { what: 'the Cloud tab' });
    const cloudRows = await app.waitFor(async () => {
      const found = await texts('.nuvio-cloud__row strong');
      return found.length === 2 ? found : null;
    }, { what: 'the cloud rows', timeoutMs: 30_000 });
    assert.deepEqual(cloudRows, ['Fake Cloud Movie', 'Downloading Show']);
    assert.ok((await texts('.nuvio-cloud__row'))[1].includes('45%'));
    await keep('nuvio_cloud.png');
    await app.click('.nuvio-cloud__list li:first-child .nuvio-cloud__row');
    await playing(media.clipUrl('rgbtestsrc'));
    assert.ok(debrid.fake.requests.some((request) => request.path === '/torbox/v1/api/torrents/requestdl' && request.query.file_id === '7'));
    await backToPage();

    // The page's settings hold the layout editor; leaving with changes asks first.
    await app.click('.nuvio-nav .nuvio-nav__item:nth-child(5)');
    await app.waitFor(() => present('.nuvio-layout .nuvio-layout__item'), { what: 'the layout editor', timeoutMs: 30_000 });
    await app.click('.nuvio-nav .nuvio-nav__item:nth-child(1)');
    await app.waitFor(() => present('.nuvio-modal__box.is-confirm'), { what: 'the unsaved-layout question' });
    assert.deepEqual(await texts('.nuvio-modal__box .confirm-message'), ["Changes aren't saved, would you like to save homepage layout?"]);
    await keep('nuvio_layout_question.png');
    await clickText('.nuvio-modal__box button', 'Save');
    await app.waitFor(() => present('.nuvio-home .nuvio-row'), { what: 'home after saving', timeoutMs: 30_000 });
    assert.ok(service.fake.requests.some((request) => request.path.includes('sync_push_home_catalog_settings')));
  } finally {
    await app.close();
    await Promise.all([media.close(), addons.close(), repository.close(), debrid.close(), service.close()]);
  }
});
