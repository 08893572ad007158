// The VOD benchmarks' library, written through the real page by SQL: 50,000
// movies of two sources ("va", "vb") in 40 movie categories (20 each), 10,000
// series in 20 series categories (10 each). Movie names are three words and a
// number: an adjective of ten, a noun of nine and a place of seven, cycling at
// different periods, so a search for one of each keeps one movie in 630
// (SEARCH_WORDS keeps about 80). No posters: the cards show their letters,
// the same in every run.
import { startKemra, withSettingsFile } from '../../tests/e2e/harness.mjs';

export const MOVIES = 50_000;
export const SERIES = 10_000;
export const MOVIE_CATEGORIES_PER_SOURCE = 20;
export const SERIES_CATEGORIES_PER_SOURCE = 10;
export const SOURCES = [{ id: 'va', name: 'Bench Alpha' }, { id: 'vb', name: 'Bench Beta' }];
export const SEARCH_WORDS = 'silent river winter';

const ADJECTIVES = ['Silent', 'Golden', 'Broken', 'Hidden', 'Last', 'Crimson', 'Endless', 'Frozen', 'Wild', 'Distant'];
const NOUNS = ['River', 'Empire', 'Garden', 'Mirror', 'Signal', 'Harbour', 'Promise', 'Shadow', 'Crown'];
const PLACES = ['Winter', 'Paris', 'the North', 'Tomorrow', 'Glass', 'the Valley', 'Stone'];

const pick = (list, index) => `CASE ${index} ${list.map((word, i) => `WHEN ${i} THEN '${word.replaceAll("'", "''")}'`).join(' ')} END`;

// One step per call, so no single call runs into the driver's time-out.
const fillStep = `async (step, movies, series, movieCats, seriesCats) => {
  const { db } = await window.__kemraAutomation.library();
  const numbers = (n) => 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ' + n + ') ';
  const source = "CASE i % 2 WHEN 1 THEN 'va' ELSE 'vb' END";
  const movieName = ${JSON.stringify(`${pick(ADJECTIVES, 'i % 10')} || ' ' || ${pick(NOUNS, '(i / 10) % 9')} || ' of ' || ${pick(PLACES, '(i / 90) % 7')} || ' ' || i`)};
  const steps = {
    categories: async () => {
      await db.execute(numbers(movieCats * 2) + 'INSERT INTO vodCategories (category_id, source_id, name, type) ' +
        "SELECT " + source + " || '_vod_' || ((i - 1) / 2), " + source + ", 'Movies-Genre ' || printf('%02d', (i - 1) / 2 + 1), 'movie' FROM n");
      await db.execute(numbers(seriesCats * 2) + 'INSERT INTO vodCategories (category_id, source_id, name, type) ' +
        "SELECT " + source + " || '_series_' || ((i - 1) / 2), " + source + ", 'Series-Shelf ' || printf('%02d', (i - 1) / 2 + 1), 'series' FROM n");
    },
    movies: () => db.execute(numbers(movies) + 'INSERT INTO vodMovies (stream_id, source_id, category_ids, name, tmdb_id, added, ' +
      'container_extension, rating, year, plot, genre, duration, direct_url) ' +
      "SELECT " + source + " || '_' || i, " + source + ", json_array(" + source + " || '_vod_' || ((i / 2) % " + movieCats + ")), " +
      movieName + ", i, CAST(1700000000 + i AS TEXT), 'mp4', (i % 90) / 10.0, CAST(1950 + i % 70 AS TEXT), " +
      "'A story told over one long night, number ' || i || ', with its friends and its enemies.', 'Drama', '95', " +
      "'http://127.0.0.1:9/movie/' || i || '.mp4' FROM n"),
    series: () => db.execute(numbers(series) + 'INSERT INTO vodSeries (series_id, source_id, category_ids, category_id, name, tmdb_id, ' +
      'last_modified, rating, year, plot, genre) ' +
      "SELECT " + source + " || '_s' || i, " + source + ", json_array(" + source + " || '_series_' || ((i / 2) % " + seriesCats + ")), " +
      source + " || '_series_' || ((i / 2) % " + seriesCats + "), 'Series ' || " + ${JSON.stringify(pick(NOUNS, 'i % 9'))} + " || ' ' || i, " +
      "i, CAST(1700000000 + i AS TEXT), CAST((i % 90) / 10.0 AS TEXT), CAST(1980 + i % 40 AS TEXT), 'Season after season.', 'Crime' FROM n"),
    meta: async () => {
      for (const id of ['va', 'vb']) await db.execute('INSERT OR REPLACE INTO sourcesMeta (source_id) VALUES (?)', [id]);
      await db.checkpoint('TRUNCATE');
    },
  };
  await steps[step]();
  return true;
}`;

/**
 * Starts the program with the two sources enabled (no refresh of its own)
 * and fills the library; `env` and the other options go to startKemra.
 * Answers the app.
 */
export async function startOnVodLibrary(binary, options = {}) {
  const sources = SOURCES.map(({ id, name }) => ({ id, name, type: 'm3u', url: 'http://127.0.0.1:9/list.m3u', enabled: true }));
  const app = await startKemra({
    binary,
    ...options,
    prepare: withSettingsFile({ settings: { epgRefreshHours: 0, vodRefreshHours: 0 }, sources }),
  });
  try {
    await app.waitFor(() => app.execute(async () => Boolean(window.__kemraAutomation?.appRoot)), { what: 'the page', timeoutMs: 60_000 });
    for (const step of ['categories', 'movies', 'series', 'meta']) {
      await app.execute(fillStep, step, MOVIES, SERIES, MOVIE_CATEGORIES_PER_SOURCE, SERIES_CATEGORIES_PER_SOURCE);
    }
    return app;
  } catch (error) {
    await app.close();
    throw error;
  }
}
