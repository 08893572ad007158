// The library search and the EPG editor's channel list in the real program on
// the guide benchmarks' library (100,000 channels, 500,000 programmes):
// - channel search, two words with Cyrillic spellings, through the page's
//   search beside its statement in the sqlite3 tool on the file, with the
//   bridge's share: an empty statement's round trip and the search's
//   statement alone through the bridge;
// - programme search, two words, the same way;
// - the channel-list tab's rows of the 100,000-channel source.
import { join } from 'node:path';
import { cliWindowReads, quantile, startOnBigLibrary } from './bigLibrary.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const ROUNDS = 15;

// Times the page's search `kind` and keeps its LIKE statement for the sqlite3 run.
const pageSearch = `async (kind, text, rounds) => {
  const epg = await window.__kemraAutomation.epg();
  const { db } = await window.__kemraAutomation.library();
  let statement = null;
  const query = (sql, params) => {
    if (!statement && sql.includes(' LIKE ')) statement = { sql, params };
    return db.query(sql, params);
  };
  const search = kind === 'channels' ? epg.searchChannels : epg.searchPrograms;
  // The three are taken in turns, so each round meets the same warm caches.
  const times = [];
  const bridged = [];
  const empty = [];
  let found = 0;
  for (let r = 0; r < rounds; r += 1) {
    let started = performance.now();
    found = (await search({ text, limit: 50, enabledSourceIds: new Set(['b']), query })).length;
    times.push(performance.now() - started);
    started = performance.now();
    await db.query(statement.sql, statement.params);
    bridged.push(performance.now() - started);
    started = performance.now();
    await db.query('SELECT 1', []);
    empty.push(performance.now() - started);
  }
  return { times, statement, found, bridged, empty };
}`;

const channelListRows = `async (rounds) => {
  const epg = await window.__kemraAutomation.epg();
  const { db } = await window.__kemraAutomation.library();
  const times = [];
  let rows = 0;
  for (let r = 0; r < rounds; r += 1) {
    const started = performance.now();
    rows = (await epg.loadChannelListRows({ sourceId: 'b', query: (sql, params) => db.query(sql, params) })).rows.length;
    times.push(performance.now() - started);
  }
  return { times, rows };
}`;

const app = await startOnBigLibrary(binary);
try {
  const file = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db');

  for (const [kind, text, target] of [['channels', 'channel 0009', 200], ['programmes', 'programme 12345', 400]]) {
    const { times, statement, found, bridged, empty } = await app.execute(pageSearch, kind, text, ROUNDS);
    const cli = cliWindowReads(file, statement.sql, statement.params, ROUNDS);
    const page = quantile(times, 0.5);
    const direct = quantile(cli, 0.5);
    console.log(`${kind} search "${text}" (${found} found): page median ${page.toFixed(1)} ms, ` +
      `sqlite3 median ${direct.toFixed(1)} ms, ratio ${(page / direct).toFixed(2)} ` +
      `(targets: median <= ${target} ms, ratio <= 1.5); through the bridge: the statement alone ` +
      `${quantile(bridged, 0.5).toFixed(1)} ms, an empty statement ${quantile(empty, 0.5).toFixed(1)} ms`);
  }
  const list = await app.execute(channelListRows, 5);
  console.log(`channel-list rows of the largest source (${list.rows} channels): median ${quantile(list.times, 0.5).toFixed(0)} ms ` +
    '(target: ready within 1000 ms)');
} finally {
  await app.close();
}
