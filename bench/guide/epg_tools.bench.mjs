// The EPG editor's guide tools in the real program on the guide benchmarks'
// library (bigLibrary.mjs: 100,000 channels of source "b", none mapped):
// - the automatch's missing-EPG list of the whole source and its count of
//   hidden channels, through the page, beside the same two statements in the
//   sqlite3 tool on the library file;
// - the Matches tab's entry with 50,000 override rows (`loadEpgMatches` and
//   `loadMatchCategories`), beside the statements they send, in sqlite3;
// - one automatch run over a category of 2,000 channels against 2,000 guide
//   channels of the same names: its writes (the time the page spends writing
//   matches) beside sqlite3 replaying every statement the run sent, in order,
//   on a copy of the library taken just before it, counting the writes'
//   share; and the whole run beside the whole replay.
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cliStatementSetReads, quantile, startOnBigLibrary } from './bigLibrary.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const ROUNDS = 5;
const OVERRIDES = 50_000;
const RUN_FIRST = 10_001;
const RUN_CHANNELS = 2_000;

const literal = (value) => {
  if (value === null || value === undefined) return 'NULL';
  if (typeof value === 'boolean') return value ? '1' : '0';
  return typeof value === 'number' ? String(value) : `'${String(value).replaceAll("'", "''")}'`;
};
// A statement with its values written in, for "?" and "$n" placeholders alike.
const inline = ({ sql, params = [] }) => {
  let next = 0;
  return sql.replace(/\$(\d+)|\?/g, (_, n) => literal(params[n ? Number(n) - 1 : next++]));
};
const asIs = (statement) => ({ sql: inline(statement), params: [] });

// A library handle that keeps every statement sent through it, with the transactions around them.
const recordingDb = `(db, log) => ({
  query: (sql, params = []) => { log.push({ sql, params }); return db.query(sql, params); },
  execute: (sql, params = []) => { log.push({ sql, params }); return db.execute(sql, params); },
  async transaction(mode, tables, fn) {
    log.push({ sql: 'BEGIN IMMEDIATE', params: [] });
    const result = await db.transaction(mode, tables, fn);
    log.push({ sql: 'COMMIT', params: [] });
    return result;
  },
})`;

const missingList = `async (rounds) => {
  const epg = await window.__kemraAutomation.epg();
  const { db } = await window.__kemraAutomation.library();
  const query = (sql, params) => db.query(sql, params);
  const scope = { scope: 'source', sourceId: 'b' };
  const times = [];
  let rows = 0;
  let hidden = 0;
  for (let r = 0; r < rounds; r += 1) {
    const started = performance.now();
    rows = (await epg.loadMissingEpgChannels(query, { ...scope, visibility: 'visible' })).length;
    hidden = await epg.countMissingEpgChannels(query, { ...scope, visibility: 'hidden' });
    times.push(performance.now() - started);
  }
  const statements = epg.missingEpgStatements({ ...scope, visibility: 'visible' });
  const hiddenCount = epg.missingEpgStatements({ ...scope, visibility: 'hidden' }).count;
  return { times, rows, hidden, statements: [statements.list, hiddenCount] };
}`;

const fillOverrides = `async (count) => {
  const { db } = await window.__kemraAutomation.library();
  await db.execute('DELETE FROM epg_channel_overrides');
  await db.execute('WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ' + count + ') ' +
    'INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id, timeshift_hours, match_by_alias) ' +
    "SELECT 'b_' || i, 'guide.' || i, CASE i % 3 WHEN 0 THEN 'b' WHEN 1 THEN 'global_epg_bench-link' ELSE NULL END, 0, i % 7 = 0 FROM n");
  await db.checkpoint('TRUNCATE');
  return true;
}`;

const matchesEntry = `async (rounds) => {
  const epg = await window.__kemraAutomation.epg();
  const { db } = await window.__kemraAutomation.library();
  const times = [];
  let log = [];
  let rows = 0;
  let categorised = 0;
  for (let r = 0; r < rounds; r += 1) {
    log = [];
    const store = epg.createEpgStore({ db: (${recordingDb})(db, log), globalEpgLinks: () => [] });
    const started = performance.now();
    const [matches, categories] = await Promise.all([store.loadEpgMatches(), store.loadMatchCategories()]);
    times.push(performance.now() - started);
    rows = matches.length;
    categorised = categories.size;
  }
  return { times, rows, categorised, statements: log };
}`;

const fillGuideChannels = `async (first, count) => {
  const { db } = await window.__kemraAutomation.library();
  await db.execute('DELETE FROM epg_channel_overrides');
  await db.execute('WITH RECURSIVE n(i) AS (SELECT ' + first + ' UNION ALL SELECT i + 1 FROM n WHERE i < ' + (first + count - 1) + ') ' +
    "INSERT OR REPLACE INTO epg_channels (id, display_name, icon_url, source_id) SELECT 'guide.' || i, 'Channel ' || printf('%06d', i), NULL, 'b' FROM n");
  await db.checkpoint('TRUNCATE');
  return true;
}`;

// Started in the page and polled, as the run outlasts one driver call.
const automatchRun = `async () => {
  if (window.__epgToolsRun) return true;
  window.__epgToolsRun = { done: false };
  (async () => {
  const epg = await window.__kemraAutomation.epg();
  const { db } = await window.__kemraAutomation.library();
  const log = [];
  const recorded = (${recordingDb})(db, log);
  const inner = epg.createEpgStore({ db: recorded, globalEpgLinks: () => [] });
  // The run's writes: the statements sent while it applies matches, and the time it spends there.
  let writeMs = 0;
  const store = {
    ...inner,
    async applyMatches(items) {
      const from = log.length;
      const at = performance.now();
      try {
        return await inner.applyMatches(items);
      } finally {
        writeMs += performance.now() - at;
        for (let i = from; i < log.length; i += 1) log[i].write = true;
      }
    },
  };
  let pauses = 0;
  const started = performance.now();
  const { result } = await epg.runAutomatch({
    store,
    query: (sql, params) => recorded.query(sql, params),
    t: (key) => key,
    onProgress: (done) => { if (done > 0 && (done - 1) % 3 === 0 && done < ${RUN_CHANNELS}) pauses += 1; },
    options: {
      channelScope: 'source', guideScope: 'source', sourceId: 'b', categoryIds: ['mid'], enabledOnly: true,
      matchSet: 'epg', threshold: 90, clean: true, stripTags: [],
    },
  });
  const took = performance.now() - started;
  // One empty statement's round trip, as the mean of 200 (one alone is below the clock's step).
  const at = performance.now();
  for (let r = 0; r < 200; r += 1) await db.query('SELECT 1', []);
  const emptyMs = (performance.now() - at) / 200;
  window.__epgToolsRun = {
    done: true, took, writeMs, matched: result.matched, skipped: result.skipped, errors: result.errors, pauses, statements: log, emptyMs,
  };
  })().catch((error) => { window.__epgToolsRun = { done: true, error: String(error?.message ?? error) }; });
  return true;
}`;
const automatchOutcome = `async () => (window.__epgToolsRun?.done ? window.__epgToolsRun : null)`;

// Replays the statements in one sqlite3 run on `file`; answers each one's time in ms.
function replay(file, statements) {
  const script = ['.timer on', ...statements.map((statement) => `${inline(statement)};`)].join('\n');
  const run = spawnSync('sqlite3', ['-batch', file], { input: script, encoding: 'utf8', maxBuffer: 1 << 30 });
  if (run.status !== 0) throw new Error(`sqlite3 failed: ${run.stderr}`);
  const times = [...run.stdout.matchAll(/Run Time: real ([\d.]+)/g)].map((m) => Number(m[1]) * 1000);
  if (times.length !== statements.length) throw new Error(`sqlite3 timed ${times.length} of ${statements.length} statements`);
  return times;
}
const sum = (list) => list.reduce((a, b) => a + b, 0);

const line = (what, page, direct, extra = '') => console.log(`${what}: page median ${page.toFixed(1)} ms, sqlite3 median ${direct.toFixed(1)} ms, `
  + `ratio ${(page / direct).toFixed(2)} (target: ratio <= 1.5)${extra}`);

const app = await startOnBigLibrary(binary);
const scratch = mkdtempSync(join(tmpdir(), 'kemra-epg-tools-'));
try {
  const file = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db');

  const missing = await app.execute(missingList, ROUNDS);
  const missingCli = cliStatementSetReads(file, missing.statements.map(asIs), ROUNDS);
  line(`missing-EPG list and hidden count of source "b" (${missing.rows} channels, ${missing.hidden} hidden)`,
    quantile(missing.times, 0.5), quantile(missingCli, 0.5));

  await app.execute(fillGuideChannels, RUN_FIRST, RUN_CHANNELS);
  const before = join(scratch, 'before-run.db');
  copyFileSync(file, before);
  await app.execute(automatchRun);
  const run = await app.waitFor(() => app.execute(automatchOutcome), { what: 'the automatch run', timeoutMs: 600_000, intervalMs: 1_000 });
  if (run.error) throw new Error(`the automatch run failed: ${run.error}`);
  const replayed = replay(before, run.statements);
  const writes = run.statements.filter((statement) => statement.write);
  const writeCli = sum(replayed.filter((_, i) => run.statements[i].write));
  line(`automatch run's writes over ${RUN_CHANNELS} channels (${run.matched} matched, ${run.skipped} skipped, ${run.errors} errors)`,
    run.writeMs, writeCli, `; ${writes.length} statements`);
  console.log(`  the whole run: ${run.took.toFixed(0)} ms on the page, sqlite3 ${sum(replayed).toFixed(0)} ms replaying its `
    + `${run.statements.length} statements; an empty round trip ${run.emptyMs.toFixed(2)} ms; ${run.pauses} pauses of 1 ms for the page`);
  rmSync(before, { force: true });

  await app.execute(fillOverrides, OVERRIDES);
  const matches = await app.execute(matchesEntry, ROUNDS);
  const matchesCli = cliStatementSetReads(file, matches.statements.map(asIs), ROUNDS);
  line(`Matches entry with ${matches.rows} override rows (${matches.categorised} with categories)`,
    quantile(matches.times, 0.5), quantile(matchesCli, 0.5));
} finally {
  rmSync(scratch, { recursive: true, force: true });
  await app.close();
}
