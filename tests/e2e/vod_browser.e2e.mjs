// End to end: the Movies and Series pages in the real program after an
// on-demand sync from a fake Xtream account with named categories. Movies
// lists the source's categories, a poster grid, a search and the letter rail;
// a card's play button plays a film (a loopback media clip), which Recently
// Watched then lists; a playlist of two films plays all and moves on to the
// second when the first ends; Series opens on its own categories.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  keepScreenshot, playerProperty, sqlInPage as sql, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';
import { start as startXtream } from '../fakes/xtream_server.mjs';

const binary = process.env.KEMRA_BINARY;
// Short enough that a playlist's first film ends soon, long enough to be seen playing.
const CLIP_SECONDS = 6;
const SOURCE_ID = 'xt';

const texts = (app, selector) => app.execute(`async () => [...document.querySelectorAll(${JSON.stringify(selector)})]
  .map((node) => node.textContent.trim())`);
const cardIds = (app) => app.execute(async () => [...document.querySelectorAll('.vod-page__main .media-card')]
  .map((node) => node.getAttribute('data-id')));
const present = (app, selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);
// Clicks the first button under `selector` whose text is `text`.
const clickText = (app, selector, text) => app.execute(`async () => {
  const found = [...document.querySelectorAll(${JSON.stringify(selector)})].find((node) => node.textContent.trim() === ${JSON.stringify(text)});
  found?.click();
  return Boolean(found);
}`);

test('Movies: categories, grid, search, rail, play, recently watched, a playlist played through; Series opens', { timeout: 300_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['heat', 'airplane', 'brat'], seconds: CLIP_SECONDS });
  const xtream = await startXtream({ catalogue: 'browser' });
  const { username, password } = xtream.xtream;
  const app = await startKemra({
    binary,
    prepare: withSettingsFile({
      // No refresh of its own comes in between with its toasts.
      settings: { epgRefreshHours: 0, vodRefreshHours: 0, mpvParams: '--ao=null' },
    }),
  });
  const keep = async (name) => {
    await app.execute(async () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
    console.log(`${name} kept at ${keepScreenshot(name, await app.screenshot())}`);
  };
  const openSidebarEntry = async (label) => {
    assert.ok(await clickText(app, '.vod-sidebar__entry', label), `the sidebar entry ${label}`);
  };
  const gridShows = (ids, what) => app.waitFor(async () => JSON.stringify(await cardIds(app)) === JSON.stringify(ids), {
    what, timeoutMs: 30_000,
  }).catch(async (error) => {
    throw new Error(`${error.message}: cards ${JSON.stringify(await cardIds(app))}`);
  });
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    const synced = await app.execute(async (source) => {
      await window.storage.saveSource(source);
      const { syncVodForSource } = await window.__kemraAutomation.sync();
      return syncVodForSource(source);
    }, { id: SOURCE_ID, name: 'Loopback Xtream', type: 'xtream', url: xtream.url, username, password, enabled: true });
    assert.equal(synced.success, true, JSON.stringify(synced));
    // The fake's stream routes answer a few bytes: the films it lists play the media server's clips.
    await app.execute(sql([
      ['execute', 'UPDATE vodMovies SET direct_url = $1 WHERE stream_id = $2', [media.clipUrl('heat'), `${SOURCE_ID}_401`]],
      ['execute', 'UPDATE vodMovies SET direct_url = $1 WHERE stream_id = $2', [media.clipUrl('airplane'), `${SOURCE_ID}_402`]],
      ['execute', 'UPDATE vodMovies SET direct_url = $1 WHERE stream_id = $2', [media.clipUrl('brat'), `${SOURCE_ID}_403`]],
    ]));

    // Movies from the title bar: the source's categories under its name.
    await app.waitFor(() => present(app, '.app .title-bar.visible'), { what: 'the title bar' });
    await app.click('.segmented-btn[data-view="movies"]');
    await app.waitFor(() => present(app, '.vod-page--movie .vod-sidebar__source'), { what: 'the source in the Movies sidebar', timeoutMs: 30_000 });
    assert.deepEqual(await texts(app, '.vod-sidebar__source-name'), ['Loopback Xtream']);
    if (!(await present(app, '.vod-sidebar__category'))) await app.click('.vod-sidebar__source');
    await app.waitFor(async () => (await texts(app, '.vod-sidebar__category')).length === 4, { what: 'the four movie categories' });
    const categories = await texts(app, '.vod-sidebar__category');
    assert.deepEqual([...categories].sort(), ['Action', 'Comedy', 'Empty Shelf', 'Кино'].sort(), `categories ${categories}`);

    // All Movies: every film, by name, with the letters they start with on the rail.
    await openSidebarEntry('All Movies');
    const all = await app.waitFor(async () => {
      const ids = await cardIds(app);
      return ids.length === 5 ? ids : null;
    }, { what: 'the five films', timeoutMs: 30_000 });
    assert.deepEqual([...all].sort(), [401, 402, 403, 404, 405].map((id) => `${SOURCE_ID}_${id}`));
    const titles = await app.execute(async () => [...document.querySelectorAll('.vod-page__main .media-card')].map((node) => node.getAttribute('aria-label')));
    const letters = await texts(app, '.alphabet-rail__letter:not([disabled])');
    const railOf = (title) => (/^[A-Z]/i.test(title) ? title.charAt(0).toUpperCase() : '#');
    assert.deepEqual(letters, [...new Set(titles.map(railOf))].sort(), `rail ${letters} for ${titles}`);
    assert.deepEqual(await texts(app, '.alphabet-rail__count'), ['5']);
    assert.deepEqual(await texts(app, '.vod-browse__heading h2'), ['All Movies']);
    await keep('vod_browser_grid.png');

    // A search in the sidebar narrows the grid; clearing it brings every film back.
    await app.type('.vod-sidebar__search input', 'heat');
    await gridShows([`${SOURCE_ID}_401`], 'the film found by the search');
    await app.click('.vod-sidebar__search-clear');
    await app.waitFor(async () => (await cardIds(app)).length === 5, { what: 'every film after the search' });

    // One category: its two films.
    assert.ok(await clickText(app, '.vod-sidebar__category', 'Кино'), 'the category Кино');
    await app.waitFor(async () => (await texts(app, '.vod-browse__heading h2')).join() === 'Кино', { what: 'the category heading' });
    await app.waitFor(async () => JSON.stringify([...(await cardIds(app))].sort()) === JSON.stringify([`${SOURCE_ID}_403`, `${SOURCE_ID}_404`]),
      { what: 'the category\'s two films' });

    // A card's play button plays the film; Recently Watched lists it afterwards.
    await openSidebarEntry('All Movies');
    await app.waitFor(async () => (await cardIds(app)).length === 5, { what: 'every film again' });
    await app.click(`.media-card[data-id="${SOURCE_ID}_401"] .media-card__play`);
    await app.waitFor(async () => (await playerProperty(app, 'path')) === media.clipUrl('heat'), { what: 'the film playing', timeoutMs: 30_000 });
    await app.waitFor(async () => Number(await playerProperty(app, 'time-pos')) > 0, { what: 'the film advancing', timeoutMs: 30_000 });
    await app.execute(async () => window.__kemraAutomation.appRoot.stop());
    await app.execute(async () => window.__kemraAutomation.appRoot.showView('movies'));
    await app.waitFor(() => present(app, '.vod-page--movie .vod-sidebar__entry'), { what: 'the Movies page again' });
    await openSidebarEntry('Recent');
    await gridShows([`${SOURCE_ID}_401`], 'the film in Recently Watched');

    // A playlist of two films, made through the page's store: Play All plays the first, then the second.
    const playlistId = await app.execute(async (first, second) => {
      const { getPlaylistsStore } = await window.__kemraAutomation.vod();
      const store = getPlaylistsStore();
      const playlist = store.createPlaylist('Weekend');
      store.addItemsToPlaylist(playlist.id, [first, second]);
      return playlist.id;
    }, ...[['402', 'Airplane!', 'airplane'], ['403', 'Брат', 'brat']].map(([id, title, clip]) => ({
      itemType: 'movie', mediaId: `${SOURCE_ID}_${id}`, title, directUrl: media.clipUrl(clip), sourceId: SOURCE_ID, sourceName: 'Loopback Xtream',
    })));
    await openSidebarEntry('Playlists');
    await app.waitFor(() => present(app, `.playlist-card[data-id="${playlistId}"]`), { what: 'the playlist card' });
    assert.deepEqual(await texts(app, '.playlist-card__name'), ['Weekend']);
    await keep('vod_browser_playlists.png');
    await app.click(`.playlist-card[data-id="${playlistId}"]`);
    await app.waitFor(async () => (await texts(app, '.playlist-page .playlist-item__title')).length === 2, { what: 'the playlist\'s items' });
    assert.deepEqual(await texts(app, '.playlist-page .playlist-item__title'), ['Airplane!', 'Брат']);
    await keep('vod_browser_playlist_page.png');
    await app.click('.playlist-page__actions .vod-button.is-primary');
    await app.waitFor(async () => (await playerProperty(app, 'path')) === media.clipUrl('airplane'), { what: 'the first item playing', timeoutMs: 30_000 });
    await app.waitFor(async () => (await playerProperty(app, 'path')) === media.clipUrl('brat'), {
      what: 'the second item after the first ended', timeoutMs: 60_000,
    });
    const queue = await app.execute(async () => {
      const { getPlaylistQueue } = await window.__kemraAutomation.vod();
      const { activePlaylistId, currentIndex, items } = getPlaylistQueue();
      return { activePlaylistId, currentIndex, items: items.map((item) => item.mediaId) };
    });
    assert.deepEqual(queue, { activePlaylistId: playlistId, currentIndex: 1, items: [`${SOURCE_ID}_402`, `${SOURCE_ID}_403`] });
    await app.execute(async () => window.__kemraAutomation.appRoot.stop());

    // Series: its own categories and grid.
    await app.execute(async () => window.__kemraAutomation.appRoot.showView('series'));
    await app.waitFor(() => present(app, '.vod-page--series .vod-sidebar__source'), { what: 'the Series page', timeoutMs: 30_000 });
    if (!(await present(app, '.vod-page--series .vod-sidebar__category'))) await app.click('.vod-page--series .vod-sidebar__source');
    await app.waitFor(async () => (await texts(app, '.vod-sidebar__category')).length === 2, { what: 'the two series categories' });
    assert.deepEqual([...(await texts(app, '.vod-sidebar__category'))].sort(), ['Crime', 'Сериалы'].sort());
    await openSidebarEntry('All Series');
    await app.waitFor(async () => JSON.stringify([...(await cardIds(app))].sort()) === JSON.stringify([`${SOURCE_ID}_501`, `${SOURCE_ID}_502`]),
      { what: 'the two series', timeoutMs: 30_000 });
    await keep('vod_browser_series.png');
  } finally {
    await app.close();
    await Promise.all([media.close(), xtream.close()]);
  }
});
