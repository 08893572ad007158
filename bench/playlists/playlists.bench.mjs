// Custom playlists and the advanced search in the real program on the guide
// benchmarks' library (100,000 channels of source "b" and, with its owners,
// 5,000 more categories), each beside the same statements in the sqlite3 tool
// on the file:
// - the playlist editor's block of 10,000 channels (a link to "big"), from
//   opening to its first rows;
// - the export of a playlist linking every category of "b" (100,000 channels);
// - the advanced search dialog's load over the 5,000 categories, beside its
//   two count queries.
import { join } from 'node:path';
import { cliStatementSetReads, quantile, startOnBigLibrary } from '../guide/bigLibrary.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const ROUNDS = 9;

// Two playlists: "bench-block" links the 10,000-channel category, "bench-all" every category of "b".
const makePlaylists = `async (now) => {
  const { db } = await window.__kemraAutomation.library();
  await db.execute("INSERT INTO custom_playlists (playlist_id, name, display_order, created_at) VALUES ('bench-block', 'Block', 100, ?), ('bench-all', 'All', 101, ?)", [now, now]);
  await db.execute("INSERT INTO playlist_category_links (playlist_id, source_id, category_id, display_order, added_at) VALUES ('bench-block', 'b', 'big', 0, ?)", [now]);
  await db.execute("INSERT INTO playlist_category_links (playlist_id, source_id, category_id, display_order, added_at) " +
    "SELECT 'bench-all', 'b', category_id, ROW_NUMBER() OVER (ORDER BY category_id), ? FROM categories WHERE source_id = 'b'", [now]);
  await db.checkpoint('TRUNCATE');
  return true;
}`;

// Times `work(query)` `rounds` times; keeps the statements of the first round for the sqlite3 run.
const timed = `async (kind, rounds) => {
  const { db } = await window.__kemraAutomation.library();
  const editor = await window.__kemraAutomation.playlistEditor();
  const exporter = await window.__kemraAutomation.playlistExport();
  const filters = await window.__kemraAutomation.searchFilters();
  const { readSources } = await window.__kemraAutomation.epg();
  const sources = await readSources();
  const plain = (sql, params) => db.query(sql, params);
  const [block] = await editor.loadBlocks(plain, 'bench-block', { isSource: false, showHidden: false });
  const work = {
    block: async (query) => (await editor.loadBlockChannels(query, 'bench-block', block, { showHidden: false })).length,
    export: async (query) => (await exporter.generateM3uForPlaylist('bench-all', { query })).split('\\n').length,
    search: async (query) => (await filters.loadSearchFilters(query, { sources, storage: window.localStorage, categorySortOrder: 'default' }))
      .reduce((sum, entry) => sum + entry.categories.length, 0),
  }[kind];
  const times = [];
  let statements = null;
  let size = 0;
  for (let r = 0; r < rounds; r += 1) {
    const seen = [];
    const query = (sql, params) => {
      seen.push({ sql, params: params ?? [] });
      return db.query(sql, params);
    };
    const started = performance.now();
    size = await work(query);
    times.push(performance.now() - started);
    statements ??= seen;
  }
  // The bridge's share: the same statements alone, one after another.
  const bridged = [];
  for (let r = 0; r < rounds; r += 1) {
    const started = performance.now();
    for (const { sql, params } of statements) await db.query(sql, params);
    bridged.push(performance.now() - started);
  }
  return { times, statements, size, bridged };
}`;

const app = await startOnBigLibrary(binary, { owners: true, guided: 1000, perChannel: 2 });
try {
  const file = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db');
  await app.execute(makePlaylists, Date.now());
  const figures = [
    ['block', 'the editor\'s 10,000-channel block, open to first rows', 'rows', null],
    ['export', 'export of a 100,000-channel playlist', 'lines', null],
    ['search', 'advanced search load over 5,000 categories (sqlite3: its two count queries)', 'categories', 'counts'],
  ];
  for (const [kind, label, unit, against] of figures) {
    const { times, statements, size, bridged } = await app.execute(timed, kind, ROUNDS);
    // The search's load beside its two count queries as it issues them.
    const cliStatements = against === 'counts' ? statements.filter(({ sql }) => sql.includes('COUNT(*)')) : statements;
    if (against === 'counts' && cliStatements.length !== 2) throw new Error(`expected two count queries, saw ${cliStatements.length}`);
    const cli = cliStatementSetReads(file, cliStatements, ROUNDS);
    const page = quantile(times, 0.5);
    const direct = quantile(cli, 0.5);
    console.log(`${label} (${size} ${unit}, ${cliStatements.length} statements): page median ${page.toFixed(1)} ms, ` +
      `sqlite3 median ${direct.toFixed(1)} ms, ratio ${(page / direct).toFixed(2)} (target: ratio <= 1.5); ` +
      `its statements alone through the bridge ${quantile(bridged, 0.5).toFixed(1)} ms`);
  }
} finally {
  await app.close();
}
