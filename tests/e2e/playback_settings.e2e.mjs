// End to end: the playback settings of the real program. A new cache size
// chosen on the Cache tab while a clip plays reaches the running player; a
// navigation tab unticked on the Navigation tab leaves the title bar; the
// Playback tab is kept as a screenshot. Then the player's track dialogs and
// on-demand extras: a two-track film plays as a series episode, the intro
// service's segment offers "Skip Intro", which jumps past it; the audio dialog
// picks the German track; the subtitle picker loads a subtitle from the
// loopback SubSource; the header's pill opens "About this title".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  keepScreenshot, playerProperty, postFromPage as post, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';
import { SUBSOURCE_KEY, startSubtitleServices } from '../fakes/subtitle_services.mjs';
import { startIntroSegments } from '../fakes/intro_segments.mjs';
import { openSettingsTab as openSharedSettingsTab } from './settingsPanel.mjs';
import { clickExactText as clickText, storedSettings } from './pageSteps.mjs';

const binary = process.env.KEMRA_BINARY;

function pageHelpers(app) {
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
  return { inPage, has, waitFor, keep, openSettingsTab, closeSettings };
}

test('the cache size reaches the playing clip, a hidden tab leaves the title bar, and the Playback tab', { timeout: 280_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['alpha'], seconds: 120 });
  let xdgHome;
  const prepare = (xdg) => {
    xdgHome = xdg;
    withSettingsFile({ settings: { epgRefreshHours: 0, vodRefreshHours: 0 } })(xdg);
  };
  const app = await startKemra({ binary, prepare });
  const page = pageHelpers(app);
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await app.execute(`async () => {
      const post = ${post.toString()};
      return post('plugin:sql|execute', {
        db: 'sqlite:kemra.db',
        query: 'INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ($1, $2, $3, $4, $5, 1, $6)',
        values: ['e2e-clip', 'e2e-source', '["e2e-cat"]', 'Clip One', 1, ${JSON.stringify(media.clipUrl('alpha'))}],
      });
    }`);
    await app.waitFor(() => app.execute(async () => {
      const root = window.__kemraAutomation?.appRoot;
      return root ? root.playChannel('e2e-clip').then(() => true) : null;
    }), { what: 'the app root play operation' });
    await app.waitFor(async () => Number(await playerProperty(app, 'time-pos')) > 0.2, { what: 'the clip playing', timeoutMs: 30_000 });

    // 1 GB on the Cache tab: the running player's demuxer limits follow at once.
    await page.openSettingsTab('cache');
    await page.waitFor('.cache-settings .cache-preset', 'the cache presets');
    assert.ok(await page.inPage(clickText, '.cache-settings .cache-preset', '1 GB'), 'the 1 GB preset is offered');
    await app.waitFor(async () => Number(await playerProperty(app, 'demuxer-max-bytes')) === 1073741824, {
      what: 'demuxer-max-bytes of 1 GB on the playing clip', timeoutMs: 15_000,
    });
    assert.equal(Number(await playerProperty(app, 'demuxer-max-back-bytes')), 1073741824);
    await app.waitFor(() => storedSettings(xdgHome).timeshiftCacheBytes === 1073741824, { what: 'the size in the settings file' });

    // Movies unticked on Navigation: the title bar no longer offers it.
    assert.ok(await page.has('.title-bar .segmented-btn[data-view="movies"]'), 'the title bar starts with Movies');
    await page.openSettingsTab('navigation');
    await page.waitFor('#navTabs-movies', 'the navigation tab list');
    await app.click('#navTabs-movies');
    await page.closeSettings();
    await app.waitFor(async () => !(await page.has('.title-bar .segmented-btn[data-view="movies"]')), { what: 'Movies gone from the title bar' });
    assert.ok(await page.has('.title-bar .segmented-btn[data-view="series"]'), 'Series stays');
    await app.waitFor(() => (storedSettings(xdgHome).navHiddenTabs ?? []).includes('movies'), { what: 'the hidden tab in the settings file' });

    await page.openSettingsTab('playback');
    await page.waitFor('.playback-settings input[name="player-engine"]', 'the Playback tab');
    await page.keep('playback_settings_tab.png');
  } finally {
    await app.close();
    await media.close();
  }
});

const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

test('a two-track episode: skip intro, the audio dialog, the subtitle picker and the details overlay', { timeout: 300_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: [], seconds: 120, movie: true });
  const subtitles = await startSubtitleServices();
  const intro = await startIntroSegments();
  const app = await startKemra({
    binary,
    endpoints: { subsource: subtitles.fake.subSourceBase, introSegments: intro.url },
    prepare: withSettingsFile({
      settings: {
        overlayAutohideTimer: 120,
        mpvParams: '--ao=null',
        subtitleSettings: { subsourceApiKey: SUBSOURCE_KEY, defaultLanguage: 'en', defaultAudioLanguage: 'en' },
      },
    }),
  });
  const property = (name) => playerProperty(app, name);
  const exists = (selector) => app.execute(async (wanted) => Boolean(document.querySelector(wanted)), selector);
  const clickWhere = (selector, text) => app.execute(async (wanted, part) => {
    const found = [...document.querySelectorAll(wanted)].find((element) => element.textContent.includes(part));
    found?.click();
    return Boolean(found);
  }, selector, text);
  const episode = {
    url: media.movieUrl, title: 'Kitchen Nights', type: 'series', source_id: 'e2e-source', mediaId: 'e2e-show_ep_2',
    seriesId: 'e2e-show', imdbId: 'tt0100100', seasonNum: 1, episodeNum: 2, episodeInfo: 'S1 E2',
  };
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await app.execute(async () => window.__kemraAutomation.appRoot.showView('movies'));
    assert.equal(await app.execute(async (item) => window.__kemraAutomation.appRoot.playVod(item), episode), true);
    await app.waitFor(async () => Number(await property('time-pos')) > 0.5, { what: 'the episode playing', timeoutMs: 30_000 });

    // The segment runs from 5 s to 20 s: the button shows inside it and jumps to its end.
    await app.waitFor(() => exists('.skip-intro-btn'), { what: 'the Skip Intro button', timeoutMs: 30_000 });
    console.log(`the Skip Intro button, kept at ${keepScreenshot('playback_skip_intro.png', await app.screenshot())}`);
    assert.ok(intro.fake.requests.some((request) => request.query.imdb_id === 'tt0100100' && request.query.episode === '2'));
    const before = Number(await property('time-pos'));
    assert.ok(before < 20, `the intro was still running at ${before}`);
    assert.equal(await clickWhere('.skip-intro-btn', 'Skip Intro'), true);
    await app.waitFor(async () => Number(await property('time-pos')) >= 19.5, { what: 'the position past the intro', timeoutMs: 20_000 });

    // The audio dialog lists both tracks; German is the second.
    await app.pressKey('a');
    await app.waitFor(() => exists('.track-dialog .track-row'), { what: 'the audio dialog with its tracks', timeoutMs: 20_000 });
    await app.execute(painted);
    console.log(`the audio dialog, kept at ${keepScreenshot('playback_track_dialog.png', await app.screenshot())}`);
    assert.equal(await clickWhere('.track-dialog .track-row', 'GER'), true);
    await app.waitFor(async () => Number(await property('aid')) === 2, { what: 'the German audio track', timeoutMs: 20_000 });
    assert.equal(await exists('.track-dialog'), false);

    // The subtitle picker searches SubSource by itself; Load saves the file and selects its track.
    await app.pressKey('j');
    await app.waitFor(() => app.execute(async () => [...document.querySelectorAll('.subpick-dialog .subpick-load')]
      .some((button) => button.textContent === 'Load')), { what: 'the picker\'s SubSource results', timeoutMs: 30_000 });
    await app.execute(painted);
    console.log(`the subtitle picker, kept at ${keepScreenshot('playback_subtitle_picker.png', await app.screenshot())}`);
    assert.equal(await clickWhere('.subpick-dialog .subpick-load', 'Load'), true);
    const loaded = await app.waitFor(() => app.execute(async () => {
      const tracks = await window.mpv.getTrackList();
      return tracks.find((track) => track.type === 'sub' && track.external && track.selected
        && /\/subtitles\/subsource__[^/]+\.srt$/.test(track['external-filename'] ?? '')) ?? null;
    }), { what: 'the downloaded subtitle selected', timeoutMs: 30_000 }).catch(async (error) => {
      const seen = await app.execute(async () => ({
        error: document.querySelector('.subpick-error')?.textContent ?? null,
        tracks: (await window.mpv.getTrackList()).filter((track) => track.type === 'sub'),
      }));
      throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
    });
    assert.equal(Number(await property('sid')), loaded.id);
    assert.ok(subtitles.fake.requests.some((request) => request.route === 'GET /ss/api/v1/subtitles/601/download'));
    await app.pressKey('\uE00C'); // Escape
    await app.waitFor(async () => !(await exists('.subpick-dialog')), { what: 'the picker closed' });

    // The header's pill opens the details overlay.
    await app.waitFor(() => clickWhere('.playback-header-pill', 'Kitchen Nights'), { what: 'the header\'s details pill', timeoutMs: 20_000 });
    await app.waitFor(() => exists('.details-overlay'), { what: 'the details overlay' });
    await app.execute(painted);
    console.log(`the details overlay, kept at ${keepScreenshot('playback_details_overlay.png', await app.screenshot())}`);
  } finally {
    await app.close();
    await Promise.all([media.close(), subtitles.close(), intro.close()]);
  }
});
