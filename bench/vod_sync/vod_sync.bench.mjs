// The page's on-demand sync in the real program against a fake Xtream account
// with 50,000 movies and 10,000 series on loopback: (a) the two native
// catalogue commands invoked from the page, side by side, plus the TRUNCATE
// checkpoint; (b) syncVodForSource into an empty library; (c) a re-sync after
// 500 movies are gone. Prints the seconds, the ratios to (a), and the longest
// stall of the page's event loop during (b) and (c) (a 10 ms timer probe).
import { postFromPage as post, startKemra, waitForBulkWriters } from '../../tests/e2e/harness.mjs';
import { start as startXtream } from '../../tests/fakes/xtream_server.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const MOVIES = 50_000;
const SERIES = 10_000;
const DROPPED = 500;
const PASSWORD = 'bench-pass';

const movieList = (skip = 0) => Array.from({ length: MOVIES - skip }, (_, i) => {
  const n = i + skip;
  return {
    num: n + 1, name: `Movie ${n}`, stream_type: 'movie', stream_id: 100_000 + n, stream_icon: `http://img.example/m${n}.jpg`,
    rating: '6.5', added: String(1_700_000_000 + n), category_id: String(n % 100), container_extension: 'mkv', plot: `Plot ${n}`,
    genre: 'Drama', releasedate: '2010-05-01',
  };
});
const seriesList = () => Array.from({ length: SERIES }, (_, n) => ({
  num: n + 1, name: `Series ${n}`, series_id: 500_000 + n, cover: `http://img.example/s${n}.jpg`, plot: `Plot ${n}`, genre: 'Drama',
  releaseDate: '2015-03-04', rating: '7', last_modified: String(1_700_000_000 + n), category_id: String(n % 50),
}));

const xtream = await startXtream({
  password: PASSWORD,
  vodCategories: Array.from({ length: 100 }, (_, i) => ({ category_id: String(i), category_name: `Movies ${i}`, parent_id: 0 })),
  vodStreams: movieList(),
  seriesCategories: Array.from({ length: 50 }, (_, i) => ({ category_id: String(i), category_name: `Series ${i}`, parent_id: 0 })),
  series: seriesList(),
});

const app = await startKemra({ binary });
try {
  await waitForBulkWriters(app, { timeoutMs: 60_000 });

  const source = { id: 'bench', name: 'Bench', type: 'xtream', url: xtream.url, username: 'kemra@example.com', password: PASSWORD, enabled: true };
  const setUp = await app.execute(`async (source) => {
    const post = ${post.toString()};
    const { db } = await window.__kemraAutomation.library();
    const empty = async () => {
      for (const table of ['vodEpisodes', 'vodMovies', 'vodSeries', 'vodCategories', 'sourcesMeta']) await db.execute('DELETE FROM ' + table);
      await db.checkpoint('TRUNCATE');
    };
    const seconds = async (work) => { const started = performance.now(); await work(); return (performance.now() - started) / 1000; };
    const args = { sourceId: source.id, baseUrl: source.url, username: source.username, password: source.password, userAgent: null };
    const probe = { stall: 0, last: performance.now() };
    window.__vodBenchProbe = probe;
    probe.timer = setInterval(() => {
      const at = performance.now();
      probe.stall = Math.max(probe.stall, at - probe.last - 10);
      probe.last = at;
    }, 10);
    const commands = async () => {
      const [movies, series] = await Promise.all([post('sync_xtream_vod_movies', args), post('sync_xtream_vod_series', args)]);
      if (!movies.parsed_content_ids || !series.parsed_content_ids) throw new Error('a native command gave no answer');
      await db.checkpoint('TRUNCATE');
    };
    // Once untimed: the fake account's first answers are slower than the rest.
    await commands();
    await empty();
    probe.last = performance.now();
    probe.stall = 0;
    const a = await seconds(commands);
    const baselineStall = probe.stall;
    // The commands again over the stored rows: what a re-sync costs natively.
    const again = await seconds(commands);
    await empty();
    return { a, again, baselineStall };
  }`, source);

  const timed = (label) => app.execute(`async (source) => {
    const { syncVodForSource } = await window.__kemraAutomation.sync();
    const { db } = await window.__kemraAutomation.library();
    const probe = window.__vodBenchProbe;
    probe.last = performance.now();
    probe.stall = 0;
    const started = performance.now();
    const result = await syncVodForSource(source);
    const seconds = (performance.now() - started) / 1000;
    if (!result.success) throw new Error(result.error);
    const stall = probe.stall;
    // The views re-read the library after the notices; let them finish first.
    await new Promise((resolve) => setTimeout(resolve, 5000));
    const movies = (await db.query("SELECT COUNT(*) AS n FROM vodMovies WHERE source_id = 'bench'"))[0].n;
    return { seconds, stall, movies, label: ${JSON.stringify(label)} };
  }`, source);

  const b = await timed('first');
  xtream.xtream.account.vodStreams = movieList(DROPPED);
  const c = await timed('resync');
  await app.execute(async () => clearInterval(window.__vodBenchProbe.timer));

  if (b.movies !== MOVIES || c.movies !== MOVIES - DROPPED) throw new Error(`movies stored: ${b.movies}, then ${c.movies}`);
  const { a, again, baselineStall } = setUp;
  console.log(`(a) sync_xtream_vod_movies + sync_xtream_vod_series + checkpoint: ${a.toFixed(2)} s (longest stall ${Math.round(baselineStall)} ms)`);
  console.log(`    the same over the stored rows: ${again.toFixed(2)} s`);
  console.log(`(b) syncVodForSource into an empty library: ${b.seconds.toFixed(2)} s (${(b.seconds / a).toFixed(2)}x of (a), target 1.5x)`);
  console.log(`(c) re-sync with ${DROPPED} movies gone: ${c.seconds.toFixed(2)} s (${(c.seconds / a).toFixed(2)}x of (a), target 1.5x)`);
  console.log(`longest event-loop stall: ${Math.round(Math.max(b.stall, c.stall))} ms (target below 200 ms)`);
} finally {
  await app.close();
  await xtream.close();
}
