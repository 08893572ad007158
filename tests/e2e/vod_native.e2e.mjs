// End to end: the real program's page calls the native movie and series syncs
// against a fake Xtream account on loopback and reads the catalogue back from
// kemra.db through the SQL service, play addresses included; a second call
// keeps a category the user switched off; no password reaches the log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { startKemra } from './harness.mjs';
import { start as startXtream } from '../fakes/xtream_server.mjs';

const binary = process.env.KEMRA_BINARY;
const USER = 'kemra@example.com';
const PASSWORD = 'pa#ss word';

const post = async (cmd, args = {}) =>
  JSON.parse(await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })));

function filesUnder(folder) {
  const out = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) out.push(...filesUnder(path));
    else out.push(path);
  }
  return out;
}

test('the native VOD syncs fill the library with movies, series and their categories', { timeout: 180_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const xtream = await startXtream({ username: USER, password: PASSWORD });
  const app = await startKemra({ binary });
  try {
    await app.waitFor(() => app.execute(async () => Boolean(window.__kemraAutomation)), { what: 'the page' });
    // The commands answer once the DVR start-up has handed over the database pool.
    await app.waitFor(
      () => app.execute(`async () => {
        const post = ${post.toString()};
        return post('bulk_upsert_categories', { categories: [] }).then(() => true, () => false);
      }`),
      { what: 'the native bulk writers' },
    );

    const run = (baseUrl) => app.execute(async (postText, url, username, password) => {
      const post = eval(`(${postText})`);
      const args = { sourceId: 'xt', baseUrl: url, username, password, userAgent: null };
      const movies = await post('sync_xtream_vod_movies', args);
      const series = await post('sync_xtream_vod_series', args);
      const { db } = await window.__kemraAutomation.library();
      return {
        movies,
        series,
        vodCategories: await db.query('SELECT category_id, name, type, enabled, display_order FROM vodCategories ORDER BY type, display_order'),
        vodMovies: await db.query('SELECT stream_id, name, category_ids, container_extension, direct_url, added, plot FROM vodMovies ORDER BY stream_id'),
        vodSeries: await db.query('SELECT series_id, name, cover, releaseDate, last_modified, added, stream_type FROM vodSeries ORDER BY series_id'),
      };
    }, post.toString(), baseUrl, USER, PASSWORD);

    const first = await run(`${xtream.url}/`);
    assert.deepEqual(Object.keys(first.movies), ['categories', 'content', 'parsed_content_ids', 'parsed_category_ids']);
    assert.deepEqual(first.movies.parsed_category_ids, ['xt_vod_10', 'xt_vod_11']);
    assert.deepEqual(first.movies.parsed_content_ids, ['xt_201', 'xt_202', 'xt_203']);
    assert.deepEqual(first.series.parsed_content_ids, ['xt_301', 'xt_302']);
    assert.equal(first.movies.content.inserted, 3);

    assert.deepEqual(first.vodCategories.map(({ category_id, name, type, display_order }) => [category_id, name, type, display_order]), [
      ['xt_vod_10', 'Movies', 'movie', 0],
      ['xt_vod_11', 'Documentaries', 'movie', 1],
      ['xt_series_20', 'Drama', 'series', 0],
    ]);
    const credentials = `${encodeURIComponent(USER)}/${encodeURIComponent(PASSWORD).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`)}`;
    const [bunny, sintel, cosmos] = first.vodMovies;
    assert.equal(bunny.name, 'Big Buck Bunny');
    assert.equal(bunny.direct_url, `${xtream.url}/movie/${credentials}/201.mkv`);
    assert.equal(bunny.category_ids, '["xt_vod_10"]');
    assert.equal(bunny.added, '1700000100');
    assert.equal(bunny.plot, 'A rabbit.');
    assert.equal(sintel.direct_url, `${xtream.url}/movie/${credentials}/202.mp4`);
    assert.equal(cosmos.container_extension, 'mp4');
    assert.match(cosmos.added, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00$/);
    assert.deepEqual(first.vodSeries.map(({ series_id, name, stream_type }) => [series_id, name, stream_type]), [
      ['xt_301', 'The Voyage', 'series'],
      ['xt_302', 'Quiet Town', 'series'],
    ]);
    assert.equal(first.vodSeries[0].cover, 'http://img.example/301.jpg');
    assert.equal(first.vodSeries[0].releaseDate, '2019-05-01');
    assert.equal(first.vodSeries[0].added, '1700000200');

    // The play address answers on the fake server with the stored credentials.
    const played = await fetch(bunny.direct_url, { method: 'HEAD' }).then((r) => r.status, () => 0);
    assert.notEqual(played, 401, 'the movie address carries the account');

    // The user switches a category off; the next sync keeps that and the dates.
    await app.execute(async () => {
      const { db } = await window.__kemraAutomation.library();
      await db.query("UPDATE vodCategories SET enabled = 0, display_order = 5 WHERE category_id = 'xt_vod_11'");
    });
    const second = await run(xtream.url);
    assert.equal(second.movies.content.updated + second.movies.content.inserted, 3);
    const documentaries = second.vodCategories.find((c) => c.category_id === 'xt_vod_11');
    assert.deepEqual([Number(documentaries.enabled), documentaries.display_order], [0, 5]);
    assert.equal(second.vodMovies[2].added, cosmos.added);

    // A provider that answers its category list with an error page fails the call and changes nothing.
    xtream.xtream.account.vodCategories = undefined;
    const failed = await app.execute(async (postText, url, username, password) => {
      const post = eval(`(${postText})`);
      return post('sync_xtream_vod_movies', { sourceId: 'xt', baseUrl: url, username, password: `${password}x`, userAgent: null })
        .then((answer) => ({ answer }), (error) => ({ error: String(error?.message ?? error) }));
    }, post.toString(), xtream.url, USER, PASSWORD);
    assert.ok(failed.error?.startsWith('Failed to parse Xtream VOD categories: '), JSON.stringify(failed));

    const logs = filesUnder(app.home).filter((path) => path.endsWith('.log'));
    for (const path of logs) {
      const text = readFileSync(path, 'utf8');
      assert.ok(!text.includes(PASSWORD) && !text.includes(encodeURIComponent(PASSWORD)), `${path} holds the password`);
    }
  } finally {
    await app.close();
    await xtream.close();
  }
});
