// End to end: the real program's page calls the native movie and series syncs
// against a fake Xtream account on loopback and reads the catalogue back from
// kemra.db through the SQL service, play addresses included; a second call
// keeps a category the user switched off; an error page instead of the
// category list fails the call and changes nothing; no password reaches a log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { filesUnder } from './files.mjs';
import { callFromPage, sqlInPage, startKemra, waitForLibrarySchema } from './harness.mjs';
import { start as startXtream } from '../fakes/xtream_server.mjs';

const binary = process.env.KEMRA_BINARY;
const USER = 'kemra@example.com';
const PASSWORD = 'pa#ss word';
// Both percent-encoded in the play address.
const CREDENTIALS = 'kemra%40example.com/pa%23ss%20word';

const call = callFromPage;

const select = async (app, query) => (await app.execute(sqlInPage([['select', query, []]])))[0];

test('the native VOD syncs fill the library with movies, series and their categories', { timeout: 180_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const xtream = await startXtream({ username: USER, password: PASSWORD });
  const app = await startKemra({ binary });
  try {
    await waitForLibrarySchema(app);
    // The commands answer once the DVR start-up has handed over the database pool.
    await app.waitFor(async () => !(await call(app, 'bulk_upsert_categories', { categories: [] })).error, { what: 'the native bulk writers' });

    const args = { sourceId: 'xt', baseUrl: `${xtream.url}/`, username: USER, password: PASSWORD, userAgent: null };
    const sync = async () => {
      const movies = await call(app, 'sync_xtream_vod_movies', args);
      const series = await call(app, 'sync_xtream_vod_series', args);
      assert.ok(movies.answer && series.answer, JSON.stringify({ movies, series }));
      return {
        movies: movies.answer,
        series: series.answer,
        vodCategories: await select(app, 'SELECT category_id, name, type, enabled, display_order FROM vodCategories ORDER BY type, category_id'),
        vodMovies: await select(app, 'SELECT stream_id, name, category_ids, container_extension, direct_url, added, plot FROM vodMovies ORDER BY stream_id'),
        vodSeries: await select(app, 'SELECT series_id, name, cover, releaseDate, last_modified, added, stream_type FROM vodSeries ORDER BY series_id'),
      };
    };

    const first = await sync();
    assert.deepEqual(first.movies.parsed_category_ids, ['xt_vod_10', 'xt_vod_11']);
    assert.deepEqual(first.movies.parsed_content_ids, ['xt_201', 'xt_202', 'xt_203']);
    assert.deepEqual(first.series.parsed_category_ids, ['xt_series_20']);
    assert.deepEqual(first.series.parsed_content_ids, ['xt_301', 'xt_302']);
    assert.deepEqual([first.movies.content.inserted, first.series.content.inserted, first.movies.categories.inserted], [3, 2, 2]);

    assert.deepEqual(first.vodCategories.map(({ category_id, name, type, display_order }) => [category_id, name, type, display_order]), [
      ['xt_vod_10', 'Movies', 'movie', 0],
      ['xt_vod_11', 'Documentaries', 'movie', 1],
      ['xt_series_20', 'Drama', 'series', 0],
    ]);
    const [bunny, sintel, cosmos] = first.vodMovies;
    assert.deepEqual([bunny.name, bunny.category_ids, bunny.added, bunny.plot], ['Big Buck Bunny', '["xt_vod_10"]', '1700000100', 'A rabbit.']);
    assert.equal(bunny.direct_url, `${xtream.url}/movie/${CREDENTIALS}/201.mkv`);
    assert.equal(sintel.direct_url, `${xtream.url}/movie/${CREDENTIALS}/202.mp4`);
    assert.equal(cosmos.container_extension, 'mp4');
    assert.match(cosmos.added, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00$/);
    assert.deepEqual(first.vodSeries.map(({ series_id, name, stream_type }) => [series_id, name, stream_type]), [
      ['xt_301', 'The Voyage', 'series'],
      ['xt_302', 'Quiet Town', 'series'],
    ]);
    assert.deepEqual([first.vodSeries[0].cover, first.vodSeries[0].releaseDate, first.vodSeries[0].added],
      ['http://img.example/301.jpg', '2019-05-01', '1700000200']);
    // The stored play address opens the movie on the provider.
    assert.equal((await fetch(bunny.direct_url)).status, 200);

    // The user switches a category off; the next sync keeps that and the stored dates.
    await app.execute(sqlInPage([['execute', "UPDATE vodCategories SET enabled = 0, display_order = 5 WHERE category_id = 'xt_vod_11'", []]]));
    const second = await sync();
    assert.equal(second.movies.content.inserted + second.movies.content.updated, 3);
    const documentaries = second.vodCategories.find((c) => c.category_id === 'xt_vod_11');
    assert.deepEqual([Number(documentaries.enabled), documentaries.display_order], [0, 5]);
    assert.equal(second.vodMovies[2].added, cosmos.added);

    // An error page instead of the category list fails the call; nothing changes.
    xtream.xtream.fail({ action: 'get_vod_categories', body: 'html' });
    const failed = await call(app, 'sync_xtream_vod_movies', args);
    assert.ok(failed.error?.startsWith('Failed to parse Xtream VOD categories: '), JSON.stringify(failed));
    assert.equal((await select(app, "SELECT COUNT(*) AS n FROM vodCategories WHERE type = 'movie'"))[0].n, 2);

    const logs = filesUnder(app.home).filter((file) => /\.log/.test(file)).map((path) => [path, readFileSync(path, 'utf8')]);
    assert.ok(logs.some(([, text]) => text.includes('[Xtream VOD Movies] Sync successful: 2 categories, 3 movies')), 'the sync logs its counts');
    assert.ok(logs.some(([, text]) => text.includes('[Xtream VOD] Failed to parse categories: ')), 'the sync logs the refused list');
    for (const [path, text] of logs)
      assert.ok(!text.includes(PASSWORD) && !text.includes('pa%23ss'), `${path} holds the password`);
  } finally {
    await app.close();
    await xtream.close();
  }
});
