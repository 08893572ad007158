// End to end: the details views, the home and the catalogues of the Movies and
// Series pages in the real program, against a fake Xtream account, the
// loopback TMDB (with a key set), the loopback metadata addon and a fake
// Stalker portal. The home shows the addon's hero and rows and the streaming
// platforms; a platform opens its TMDB catalogue; a movie opens with TMDB's
// plot, cast and logo and plays; Add to Playlist and Edit Metadata change the
// library; a cast member opens the person view; a series lists its episodes
// by season and marks one watched; the Stalker server search lists the
// portal's hits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot, playerProperty, sqlInPage as sql, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { startAddonServer } from '../fakes/addon_server.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';
import { startMetadataServer } from '../fakes/metadata_server.mjs';
import { start as startPortal } from '../fakes/stalker_portal.mjs';
import { start as startXtream } from '../fakes/xtream_server.mjs';

const binary = process.env.KEMRA_BINARY;
const SOURCE_ID = 'xt';

test('VOD details, home rows, a platform catalogue, the person view and the Stalker server search', { timeout: 300_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['loop'], seconds: 30 });
  const xtream = await startXtream({ catalogue: 'details' });
  const metadata = await startMetadataServer();
  const addons = await startAddonServer({ slowMs: 0 });
  const portal = await startPortal({ bulkMovies: [{ name: 'Seventy', count: 70 }] });
  const { username, password } = xtream.xtream;
  const app = await startKemra({
    binary,
    endpoints: { tmdb: metadata.origin, tmdb_images: metadata.origin, cinemeta: addons.fake.manifestUrl('cinemeta') },
    prepare: withSettingsFile({ settings: { epgRefreshHours: 0, vodRefreshHours: 0, mpvParams: '--ao=null' } }),
  });
  const present = (selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);
  const texts = (selector) => app.execute(`async () => [...document.querySelectorAll(${JSON.stringify(selector)})]
    .map((node) => node.textContent.trim())`);
  const clickText = (selector, text) => app.execute(`async () => {
    const found = [...document.querySelectorAll(${JSON.stringify(selector)})].find((node) => node.textContent.trim() === ${JSON.stringify(text)});
    found?.click();
    return Boolean(found);
  }`);
  const shown = (selector, what, timeoutMs = 30_000) => app.waitFor(() => present(selector), { what, timeoutMs });
  // Replaces an input's text with real key presses.
  const retype = async (selector, text) => {
    await app.execute(`async () => document.querySelector(${JSON.stringify(selector)}).select()`);
    await app.type(selector, text);
  };
  const keep = async (name) => {
    await app.execute(async () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
    console.log(`${name} kept at ${keepScreenshot(name, await app.screenshot())}`);
  };
  // A card's middle holds its play button: open the card itself.
  const openCard = (id) => app.execute(async (wanted) => document.querySelector(`.media-card[data-id="${wanted}"]`).click(), id);
  // The page left stays mounted while the next fades in: entries are those of the named page.
  const openEntry = async (page, label) => {
    const entries = `.vod-page--${page} .vod-sidebar__entry`;
    await app.waitFor(() => clickText(entries, label), { what: `the sidebar entry ${label}` });
    await app.waitFor(async () => (await texts(`${entries}.is-selected`)).includes(label), { what: `the sidebar entry ${label} chosen` });
  };
  const showView = (view) => app.execute(async (name) => window.__kemraAutomation.appRoot.showView(name), view);
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    const synced = await app.execute(async (xtreamSource, portalSource) => {
      await window.storage.saveSource(xtreamSource);
      await window.storage.saveSource(portalSource);
      const { syncVodForSource } = await window.__kemraAutomation.sync();
      return syncVodForSource(xtreamSource);
    }, { id: SOURCE_ID, name: 'Loopback Xtream', type: 'xtream', url: xtream.url, username, password, enabled: true },
    { id: 'stk', name: 'Loopback Portal', type: 'stalker', url: portal.url, mac: '00:1A:79:00:00:01', enabled: true });
    assert.equal(synced.success, true, JSON.stringify(synced));
    await app.execute(sql([
      ['execute', 'UPDATE vodMovies SET direct_url = $1 WHERE stream_id = $2', [media.clipUrl('loop'), `${SOURCE_ID}_601`]],
    ]));
    await app.execute(async () => {
      const { useSettingsStore } = await window.__kemraAutomation.settings();
      const settings = useSettingsStore.getState();
      settings.setTmdbApiKey('good-token');
      settings.setStalkerServerSearchEnabled(true);
    });

    // The home: the metadata addon's hero and rows, and the platforms row that a TMDB key brings.
    await shown('.app .title-bar.visible', 'the title bar');
    await app.click('.segmented-btn[data-view="movies"]');
    await shown('.vod-page--movie .vod-sidebar__entry', 'the Movies page');
    await openEntry('movie', 'Home');
    await shown('.vod-hero:not(.vod-hero--empty) .vod-hero__play', 'the hero of the addon\'s best-rated titles');
    await shown('.svc-platforms .svc-platform', 'the streaming platforms row');
    await app.waitFor(async () => (await texts('.vod-row__title, .vod-row h3')).some((title) => title === 'Popular'), {
      what: 'the Popular row', timeoutMs: 30_000,
    }).catch(async (error) => { throw new Error(`${error.message}: rows ${JSON.stringify(await texts('.vod-row h3'))}`); });
    await keep('vod_home.png');

    // A platform opens its TMDB catalogue of movies and shows.
    await app.click('.svc-platforms .svc-platform');
    await shown('.svc-view .svc-tile', 'the platform\'s titles');
    const tiles = await texts('.svc-view .svc-tile__name');
    assert.ok(tiles.includes('Loop Runner'), `tiles ${tiles}`);
    assert.ok(metadata.discover.some((request) => request.kind === 'movie'), JSON.stringify(metadata.discover));
    await keep('vod_service_catalogue.png');
    await app.click('.svc-view__back');
    await app.waitFor(async () => !(await present('.svc-view')), { what: 'the catalogue closed' });
    await shown('.vod-page--movie .vod-sidebar__entry', 'the Movies sidebar again');

    // A movie's details: TMDB's plot, logo and cast over the provider's row.
    await openEntry('movie', 'All Movies');
    await shown(`.media-card[data-id="${SOURCE_ID}_601"]`, 'the movie card');
    await openCard(`${SOURCE_ID}_601`);
    await shown('.vod-details .vod-details__plot', 'the movie\'s plot');
    assert.deepEqual(await texts('.vod-details__plot'), ['A courier learns the city repeats itself.']);
    await shown('.vod-details img.vod-details__logo', 'the TMDB logo');
    await app.waitFor(async () => (await texts('.vod-details__member')).length > 0, { what: 'the cast' });
    assert.ok((await texts('.vod-details__member')).some((name) => name.includes('Actor 1')));
    await shown('.vod-details__pill:not(.is-skeleton)', 'the media pills');
    await keep('vod_movie_details.png');

    await app.click('.vod-details .vod-details__play');
    await app.waitFor(async () => (await playerProperty(app, 'path')) === media.clipUrl('loop'), { what: 'the movie playing', timeoutMs: 30_000 });
    await app.waitFor(async () => Number(await playerProperty(app, 'time-pos')) > 0, { what: 'the movie advancing', timeoutMs: 30_000 });
    await app.execute(async () => window.__kemraAutomation.appRoot.stop());
    await showView('movies');
    await shown(`.media-card[data-id="${SOURCE_ID}_601"]`, 'the movie card again');
    await openCard(`${SOURCE_ID}_601`);
    await shown('.vod-details .vod-details__plot', 'the movie\'s details again');

    // Add to Playlist: a new playlist holding the movie.
    assert.ok(await clickText('.vod-details__actions button', 'Add to Playlist'), 'the Add to Playlist button');
    await shown('.vod-playlist-dialog__create input', 'the playlist dialog');
    await app.type('.vod-playlist-dialog__create input', 'Late Night');
    await app.click('.vod-playlist-dialog__create .btn-primary');
    await shown('.vod-playlist-dialog__added', 'the movie added');
    const playlists = await app.execute(async () => {
      const { getPlaylistsStore } = await window.__kemraAutomation.vod();
      return getPlaylistsStore().playlists.map((list) => ({ name: list.name, items: list.items.map((item) => item.mediaId) }));
    });
    assert.deepEqual(playlists, [{ name: 'Late Night', items: [`${SOURCE_ID}_601`] }]);
    await keep('vod_add_to_playlist.png');
    // The dialog closes by itself a moment after it says so.
    await app.waitFor(async () => !(await present('.vod-playlist-dialog')), { what: 'the playlist dialog closed' });

    // Edit Metadata: the user's title replaces the provider's on the card.
    assert.ok(await clickText('.vod-details__actions button', 'Edit Metadata'), 'the Edit Metadata button');
    await shown('.vod-editor-dialog__fields input', 'the metadata editor');
    await retype('.vod-editor-dialog__fields label:first-child input', 'Loop Runner Redux');
    await keep('vod_metadata_editor.png');
    await app.click('.vod-editor-dialog .confirm-buttons .btn-primary');
    await app.waitFor(async () => !(await present('.vod-editor-dialog')), { what: 'the editor closed' }).catch(async () => {
      await app.click('.vod-editor-dialog .dialog-close');
    });

    // A cast member opens the person view, with the biography as text.
    await app.click('.vod-details__member');
    await shown('.vod-person .vod-details__title', 'the person view');
    assert.deepEqual(await texts('.vod-person .vod-details__title'), ['Actor 1']);
    await shown('.vod-person__credit', 'the filmography');
    assert.equal(await present('.vod-person b'), false, 'the biography\'s markup stays text');
    await keep('vod_person.png');
    await app.click('.vod-person .vod-details__back');
    await shown('.vod-details:not(.vod-person) .vod-details__plot', 'back on the movie');
    await app.click('.vod-details:not(.vod-person) .vod-details__back');
    await app.waitFor(async () => (await app.execute(async () => document.querySelector(
      '.media-card[data-id="xt_601"]')?.getAttribute('aria-label'))) === 'Loop Runner Redux', { what: 'the card renamed' });

    // A series: episodes by season, one marked watched.
    await showView('series');
    await shown('.vod-page--series .vod-sidebar__entry', 'the Series page');
    await openEntry('series', 'All Series');
    await shown(`.media-card[data-id="${SOURCE_ID}_701"]`, 'the series card');
    await openCard(`${SOURCE_ID}_701`);
    await app.waitFor(async () => (await texts('.vod-details__seasons [role="tab"]')).length === 2, { what: 'two season tabs', timeoutMs: 30_000 });
    await app.waitFor(async () => (await texts('.vod-episode')).length === 2, { what: 'season 1\'s two episodes', timeoutMs: 30_000 });
    await app.execute(async () => document.querySelectorAll('.vod-details__seasons [role="tab"]')[1].click());
    await app.waitFor(async () => (await texts('.vod-episode')).length === 1, { what: 'season 2\'s episode' });
    await app.click('.vod-episode__watched');
    await shown('.vod-episode__watched.is-done', 'the episode marked watched');
    await keep('vod_series_details.png');
    await app.click('.vod-details .vod-details__back');

    // The Stalker server search finds the portal's titles.
    await showView('movies');
    await openEntry('movie', 'Stalker Server Search');
    await shown('.stalker-search__query', 'the Stalker server search');
    await app.type('.stalker-search__query', 'Seventy');
    await app.click('.stalker-search__button.is-primary');
    await app.waitFor(async () => (await texts('.stalker-search__grid .media-card')).length > 0, { what: 'the portal\'s hits', timeoutMs: 60_000 });
    const hits = await app.execute(async () => [...document.querySelectorAll('.stalker-search__grid .media-card')].map((node) => node.getAttribute('aria-label')));
    assert.ok(hits.length > 0 && hits.every((title) => /^Seventy \d+$/.test(title)), `hits ${hits}`);
    assert.match((await texts('.stalker-search__messages')).join(' '), /\d+ results/);
    await keep('vod_stalker_search.png');
  } catch (error) {
    await keep('vod_details_failure.png').catch(() => {});
    throw error;
  } finally {
    await app.close();
    await Promise.all([media.close(), xtream.close(), metadata.close(), addons.close(), portal.close()]);
  }
});
