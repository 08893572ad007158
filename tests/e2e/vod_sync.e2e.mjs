// End to end: the page's on-demand sync in the real program loads a fake
// Xtream account's movie and series catalogues into kemra.db through the
// native catalogue commands, removes a series the provider dropped together
// with its stored episodes, and a Stalker portal's sync stores its guide and,
// when a category is opened, its movies.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startKemra, waitForBulkWriters } from './harness.mjs';
import { start as startPortal } from '../fakes/stalker_portal.mjs';
import { start as startXtream } from '../fakes/xtream_server.mjs';

const binary = process.env.KEMRA_BINARY;
const PASSWORD = 'pa#ss word';
const MAC = '00:1A:79:00:00:01';

test('syncVodForSource loads an Xtream catalogue and drops a series with its episodes', { timeout: 180_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const xtream = await startXtream({ password: PASSWORD });
  const app = await startKemra({ binary });
  try {
    await waitForBulkWriters(app);
    const first = await app.execute(async (url, password) => {
      window.debug.setDebugLoggingEnabled(true);
      const source = { id: 'xt', name: 'Fake TV', type: 'xtream', url, username: 'kemra@example.com', password, enabled: true };
      await window.storage.saveSource(source);
      const { syncVodForSource, syncSeriesEpisodes } = await window.__kemraAutomation.sync();
      const { db } = await window.__kemraAutomation.library();
      const result = await syncVodForSource(source);
      const episodes = await syncSeriesEpisodes(source, 'xt_301');
      return {
        result,
        episodes,
        categories: await db.query('SELECT category_id, type FROM vodCategories ORDER BY category_id'),
        movies: await db.query('SELECT stream_id, name, added FROM vodMovies ORDER BY stream_id'),
        series: (await db.query('SELECT series_id FROM vodSeries ORDER BY series_id')).map((row) => row.series_id),
        stored: await db.query("SELECT id FROM vodEpisodes WHERE series_id = 'xt_301' ORDER BY id"),
        meta: (await db.query("SELECT vod_movie_count, vod_series_count FROM sourcesMeta WHERE source_id = 'xt'"))[0],
      };
    }, xtream.url, PASSWORD);
    assert.equal(first.result.success, true, JSON.stringify(first.result));
    assert.deepEqual(first.categories, [
      { category_id: 'xt_series_20', type: 'series' },
      { category_id: 'xt_vod_10', type: 'movie' },
      { category_id: 'xt_vod_11', type: 'movie' },
    ]);
    assert.deepEqual(first.movies.map((row) => [row.stream_id, row.name]), [['xt_201', 'Big Buck Bunny'], ['xt_202', 'Sintel'], ['xt_203', 'Cosmos']]);
    assert.deepEqual(first.series, ['xt_301', 'xt_302']);
    assert.equal(first.episodes, 3);
    assert.equal(first.stored.length, 3);
    assert.deepEqual(first.meta, { vod_movie_count: 3, vod_series_count: 2 });

    xtream.xtream.account.series = xtream.xtream.account.series.filter((row) => row.series_id !== 301);
    const second = await app.execute(async () => {
      const { syncVodForSource } = await window.__kemraAutomation.sync();
      const { db } = await window.__kemraAutomation.library();
      const source = (await window.storage.getSources()).data.find((s) => s.id === 'xt');
      const result = await syncVodForSource(source);
      return {
        result,
        series: (await db.query('SELECT series_id FROM vodSeries ORDER BY series_id')).map((row) => row.series_id),
        episodes: (await db.query('SELECT COUNT(*) AS n FROM vodEpisodes'))[0].n,
        movies: (await db.query('SELECT COUNT(*) AS n FROM vodMovies'))[0].n,
        logPath: (await window.debug.getLogPath()).data,
      };
    });
    assert.equal(second.result.success, true, JSON.stringify(second.result));
    assert.deepEqual(second.series, ['xt_302']);
    assert.equal(second.episodes, 0);
    assert.equal(second.movies, 3);

    const log = readFileSync(second.logPath, 'utf8');
    // Both runs went through the native commands, not the page's own clients.
    assert.equal(log.match(/\[vod\] \[Native VOD\] Successfully parsed \d+ series/g)?.length, 2, 'the native series sync ran twice');
    assert.match(log, /\[vod\] \[Native VOD\] Removing 1 stale series/);
    assert.ok(!log.includes(PASSWORD) && !log.includes(encodeURIComponent(PASSWORD)), 'the log holds the password');
  } finally {
    await app.close();
    await xtream.close();
  }
});

test('a Stalker portal: syncSource stores its guide and a lazy category load stores its movies', { timeout: 180_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const portal = await startPortal();
  const app = await startKemra({ binary });
  try {
    await waitForBulkWriters(app);
    const outcome = await app.execute(async (url, mac) => {
      const source = { id: 'stk', name: 'Portal', type: 'stalker', url, mac, enabled: true, auto_load_epg: true };
      await window.storage.saveSource(source);
      const { syncSource, syncVodForSource, syncStalkerCategory } = await window.__kemraAutomation.sync();
      const { db } = await window.__kemraAutomation.library();
      const live = await syncSource(source);
      const vod = await syncVodForSource(source);
      const loaded = await syncStalkerCategory('stk', 'stk_vod_11', 'movies');
      return {
        live,
        vod,
        loaded,
        programs: await db.query("SELECT stream_id, COUNT(*) AS n FROM programs WHERE source_id = 'stk' GROUP BY stream_id ORDER BY stream_id"),
        categories: (await db.query("SELECT category_id FROM vodCategories WHERE source_id = 'stk' ORDER BY category_id")).map((row) => row.category_id),
        movies: (await db.query("SELECT COUNT(*) AS n FROM vodMovies WHERE source_id = 'stk' AND category_ids LIKE '%stk_vod_11%'"))[0].n,
        reference: (await db.query("SELECT direct_url FROM vodMovies WHERE stream_id = 'stk_vod_301'"))[0]?.direct_url,
      };
    }, portal.url, MAC);
    assert.equal(outcome.live.success, true, JSON.stringify(outcome.live));
    assert.ok(outcome.live.programCount > 0, JSON.stringify(outcome.live));
    assert.deepEqual(outcome.programs.map((row) => row.stream_id), ['stk_1001', 'stk_1002']);
    assert.equal(outcome.vod.success, true, JSON.stringify(outcome.vod));
    assert.deepEqual(outcome.categories, ['stk_series_20', 'stk_vod_10', 'stk_vod_11']);
    assert.equal(outcome.loaded, 100);
    assert.equal(outcome.movies, 100);
    assert.match(outcome.reference, /^stalker_vod:301:/);
  } finally {
    await app.close();
    await portal.close();
  }
});
