// End to end: the local library in the real program. A folder of films on
// disk (sparse files the size of real ones, one real clip made with ffmpeg,
// an NFO file with its poster beside it, and a name TMDB does not know) is
// added from the Movies page's Local Library, through the folder dialog
// answered ahead; the grid shows the matched posters (one of them from the
// app scheme's local image route) and the review banner, and is still there
// after a restart; the clip plays in the player, and a film whose file was
// deleted opens the not-found dialog instead.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, openSync, rmSync, statSync, ftruncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  callFromPage, keepScreenshot, playerProperty, removeHome, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { startMetadataServer } from '../fakes/metadata_server.mjs';

const binary = process.env.KEMRA_BINARY;
const MIB = 1024 * 1024;
// The scan lists video files from 50 MiB on.
const FILM_BYTES = 60 * MIB;
const TMDB_KEY = '0123456789abcdef0123456789abcdef';

const present = (app, selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);
const texts = (app, selector) => app.execute(`async () => [...document.querySelectorAll(${JSON.stringify(selector)})]
  .map((node) => node.textContent.trim())`);
const clickText = (app, selector, text) => app.execute(`async () => {
  const found = [...document.querySelectorAll(${JSON.stringify(selector)})].find((node) => node.textContent.trim() === ${JSON.stringify(text)});
  found?.click();
  return Boolean(found);
}`);
// The cards' titles with the poster each shows (its address) once it has loaded.
const cards = (app) => app.execute(async () => [...document.querySelectorAll('.local-card')].map((card) => {
  const image = card.querySelector('.local-card__poster img');
  return {
    title: card.querySelector('.local-card__title')?.textContent ?? '',
    poster: image && image.complete && image.naturalWidth > 0 ? image.getAttribute('src') : null,
  };
}));

function sparseFile(path, bytes) {
  const fd = openSync(path, 'w');
  try {
    ftruncateSync(fd, bytes);
  } finally {
    closeSync(fd);
  }
}

// A real film of more than 50 MiB: a test pattern at a constant, high bit rate.
function clip(path) {
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=25', '-f', 'lavfi', '-i', 'sine=frequency=440',
    '-t', '9', '-c:v', 'mpeg2video', '-b:v', '60M', '-minrate', '60M', '-maxrate', '60M', '-bufsize', '4M',
    '-c:a', 'mp2', '-b:a', '64k', path,
  ]);
  assert.ok(statSync(path).size > 50 * MIB, 'the clip is above the scan\'s minimum size');
}

// A one-pixel PNG, the poster beside the NFO file.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

test('Local library: a folder added through the dialog, matched posters and review, kept across a restart, played, a missing file', { timeout: 300_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const tmdb = await startMetadataServer({
    tmdbKeys: [TMDB_KEY],
    movies: [{
      id: 949, title: 'Heat', release_date: '1995-12-15', overview: 'A heist.', vote_average: 7.9, genres: [], poster_path: '/heat-poster.jpg',
      backdrop_path: '/heat-backdrop.jpg', imdb_id: 'tt0113277', original_language: 'en', spoken_languages: [], production_countries: [],
    }],
  });
  const endpoints = { tmdb: tmdb.origin, tmdb_images: tmdb.origin };
  const prepare = withSettingsFile({ settings: { tmdbApiKey: TMDB_KEY, epgRefreshHours: 0, vodRefreshHours: 0, mpvParams: '--ao=null' } });
  const first = await startKemra({ binary, endpoints, prepare, keepHome: true });
  const folders = { home: first.home, xdg: first.xdg };
  const films = join(first.home, 'Films');
  const loop = join(films, 'Loop Runner (1999)', 'Loop.Runner.1999.mkv');
  const heat = join(films, 'Heat (1995)', 'Heat.1995.mkv');
  const returns = join(films, 'Loop Runner Returns (2003).mkv');
  for (const folder of ['Loop Runner (1999)', 'Heat (1995)', 'Mystery Tapes']) mkdirSync(join(films, folder), { recursive: true });
  clip(loop);
  sparseFile(heat, FILM_BYTES);
  writeFileSync(join(films, 'Heat (1995)', 'Heat.1995.nfo'), '<movie><title>Heat</title><year>1995</year><plot>A heist.</plot></movie>');
  writeFileSync(join(films, 'Heat (1995)', 'poster.png'), PNG);
  sparseFile(returns, FILM_BYTES);
  sparseFile(join(films, 'Mystery Tapes', 'tape.07.mkv'), FILM_BYTES);
  // Too small to be a film.
  sparseFile(join(films, 'sample.mkv'), MIB);

  const openLocal = async (app) => {
    await app.waitFor(() => present(app, '.app .title-bar.visible'), { what: 'the title bar' });
    await app.click('.segmented-btn[data-view="movies"]');
    await app.waitFor(() => clickText(app, '.vod-sidebar__entry', 'Local Library'), { what: 'the Local Library entry', timeoutMs: 30_000 });
    await app.waitFor(() => present(app, '.local-library'), { what: 'the local library screen' });
  };
  const gridOf = (app, expected, what) => app.waitFor(async () => {
    const shown = await cards(app);
    const titles = shown.map((card) => card.title).sort();
    return JSON.stringify(titles) === JSON.stringify([...expected].sort()) && shown.filter((card) => card.poster).length >= 3 ? shown : null;
  }, { what, timeoutMs: 60_000 }).catch(async (error) => {
    const page = await app.execute(async () => document.querySelector('.local-library')?.innerText ?? document.body.innerText);
    throw new Error(`${error.message}: ${JSON.stringify(await cards(app))}; the screen shows ${JSON.stringify(page)}`);
  });
  const TITLES = ['Heat', 'Loop Runner', 'Loop Runner Returns', 'Mystery Tapes'];
  try {
    try {
      await waitForLibrarySchema(first, { appRoot: true });
      await openLocal(first);
      assert.deepEqual(await callFromPage(first, 'e2e_set_next_dialog_answer', { paths: [films] }), { answer: null });
      assert.ok(await clickText(first, '.local-library__toolbar button', 'Add Movies'), 'the Add Movies button');
      // Heat has its NFO file: the question comes, and the NFO and the poster beside it are used.
      await first.waitFor(() => present(first, '.local-dialog'), { what: 'the NFO question', timeoutMs: 30_000 });
      assert.ok(await clickText(first, '.local-dialog button', 'Use .nfo & Local Artwork'));
      const shown = await gridOf(first, TITLES, 'the four films with their posters');
      const posterOf = (title) => shown.find((card) => card.title === title)?.poster;
      assert.match(posterOf('Heat'), /^\/local-image\?path=/, 'the NFO film shows the poster beside it');
      assert.match(posterOf('Loop Runner'), /\/t\/p\/w342\//, 'a matched film shows its TMDB poster');
      assert.match((await texts(first, '.local-banner--review'))[0] ?? '', /^1 titles need review/);
      await first.execute(async () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
      console.log(`local_library_grid.png kept at ${keepScreenshot('local_library_grid.png', await first.screenshot())}`);
    } finally {
      await first.close();
    }

    const again = await startKemra({ binary, endpoints, prepare, reuse: folders });
    try {
      await waitForLibrarySchema(again, { appRoot: true });
      await openLocal(again);
      await gridOf(again, TITLES, 'the films after a restart');

      // The real clip plays in the player.
      await again.execute(`async () => {
        const card = [...document.querySelectorAll('.local-card')].find((node) => node.querySelector('.local-card__title')?.textContent === 'Loop Runner');
        card.querySelector('.local-card__play').click();
      }`);
      await again.waitFor(async () => (await playerProperty(again, 'path')) === loop, { what: 'the clip playing', timeoutMs: 30_000 });
      await again.waitFor(async () => Number(await playerProperty(again, 'time-pos')) > 0, { what: 'the clip advancing', timeoutMs: 30_000 });
      await again.execute(async () => window.__kemraAutomation.appRoot.stop());
      await again.execute(async () => window.__kemraAutomation.appRoot.showView('movies'));
      await again.waitFor(() => present(again, '.local-library'), { what: 'the local library again' });

      // A file deleted since the last sync: playing it opens the not-found dialog.
      rmSync(returns);
      await again.execute(`async () => {
        const card = [...document.querySelectorAll('.local-card')].find((node) => node.querySelector('.local-card__title')?.textContent === 'Loop Runner Returns');
        card.querySelector('.local-card__play').click();
      }`);
      await again.waitFor(() => present(again, '.local-dialog[aria-label="File Not Found"]'), { what: 'the not-found dialog' });
      assert.ok((await texts(again, '.local-dialog__path')).includes(returns));
      await again.waitFor(async () => (await texts(again, '.local-card__unavailable')).length === 1, { what: 'the film marked unavailable' });
      assert.notEqual(await playerProperty(again, 'path'), returns);
    } finally {
      await again.close();
    }
  } finally {
    await tmdb.close();
    removeHome(folders.home);
  }
});
