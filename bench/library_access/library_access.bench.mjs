// The page's library access in the real program, beside the sqlite3 tool
// running the same statements in one transaction on a copy of the file:
// removing a source of 100,000 channels and 500,000 programmes, and restoring
// the customisations of 20,000 channels and 2,000 categories after a cache
// clear. Prints both times and their ratio.
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startKemra } from '../../tests/e2e/harness.mjs';
import { CUSTOMIZATIONS_BACKUP_KEY, SOURCE_LIVE_CLEANUP } from '../../ui/src/library/access/maintenance.js';
import {
  CATEGORY_RESTORE,
  CHANNEL_RESTORE,
  VOD_CATEGORY_RESTORE,
  restoreCountSql,
  restoreUpdateSql,
} from '../../ui/src/library/access/restoreSql.js';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const ROUNDS = 3;
const SOURCE = 'bench';
const CHANNELS = 100_000;
const PROGRAMMES = 500_000;
const CUSTOMISED_CHANNELS = 20_000;
const CUSTOMISED_CATEGORIES = 2_000;

const post = async (cmd, args = {}) =>
  JSON.parse(await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })));

// A source to remove and one that stays, with links, categories, a meta row,
// a schedule with a recording, and the programmes of both.
const fillSources = (source, channels, programmes) => `async () => {
  const { db } = await window.__kemraAutomation.library();
  const fill = async (src, channelCount, programmeCount) => {
    const series = (n) => 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ' + n + ') ';
    await db.execute(series(500) + "INSERT INTO categories (category_id, source_id, category_name) " +
      "SELECT '" + src + "_c' || i, '" + src + "', 'Category ' || i FROM n");
    await db.execute(series(channelCount) + "INSERT INTO channels (stream_id, source_id, category_ids, name, enabled, live) " +
      "SELECT '" + src + "_' || i, '" + src + "', '[\\"" + src + "_c' || (i % 500 + 1) || '\\"]', 'Channel ' || i, 1, 1 FROM n");
    await db.execute("INSERT INTO channel_categories (stream_id, source_id, category_id) " +
      "SELECT stream_id, source_id, json_extract(category_ids, '$[0]') FROM channels WHERE source_id = '" + src + "'");
    await db.execute(series(programmeCount) + 'INSERT INTO programs (id, stream_id, title, start, "end", source_id) ' +
      "SELECT '" + src + "_p' || i, '" + src + "_' || (i % " + channelCount + " + 1), 'Programme ' || i, " +
      "strftime('%Y-%m-%dT%H:%M:%SZ', 1714500000 + (i / " + channelCount + ") * 1800, 'unixepoch'), " +
      "strftime('%Y-%m-%dT%H:%M:%SZ', 1714501800 + (i / " + channelCount + ") * 1800, 'unixepoch'), '" + src + "' FROM n");
    await db.execute("INSERT INTO sourcesMeta (source_id, max_connections) VALUES ('" + src + "', '1')");
    const schedule = await db.execute("INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, " +
      "scheduled_start, scheduled_end, created_at) VALUES ('" + src + "', '" + src + "_1', 'One', 'News', 1, 2, 1)");
    await db.execute("INSERT INTO dvr_recordings (schedule_id, file_path, filename, channel_name, program_title, status, created_at) " +
      "VALUES (" + schedule.lastInsertId + ", '/rec/" + src + ".ts', '" + src + ".ts', 'One', 'News', 'completed', 1)");
  };
  await fill('${source}', ${channels}, ${programmes});
  await fill('${source}_keep', ${channels / 10}, ${programmes / 10});
  await db.checkpoint('TRUNCATE');
}`;

// Channels and categories as a re-sync writes them back, and the backup of a
// cache clear holding the user's changes to all of them.
const fillCustomised = (channels, categories, key) => `async () => {
  const { db } = await window.__kemraAutomation.library();
  const series = (n) => 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ' + n + ') ';
  await db.execute(series(${categories}) + "INSERT INTO categories (category_id, source_id, category_name) " +
    "SELECT 'r_c' || i, 'r', 'Category ' || i FROM n");
  await db.execute(series(${channels}) + "INSERT INTO channels (stream_id, source_id, category_ids, name, live) " +
    "SELECT 'r_' || i, 'r', '[\\"r_c' || (i % ${categories} + 1) || '\\"]', 'Channel ' || i, 1 FROM n");
  const backup = {
    channels: Array.from({ length: ${channels} }, (_, i) => ({
      stream_id: 'r_' + (i + 1), enabled: i % 4 !== 0, is_favorite: i % 3 === 0,
      alias: i % 2 === 0 ? 'Alias ' + i : null, fav_order: i % 3 === 0 ? i : null, display_order: i,
    })),
    categories: Array.from({ length: ${categories} }, (_, i) => ({
      category_id: 'r_c' + (i + 1), enabled: i % 5 !== 0, alias: 'My category ' + i, display_order: i,
      filter_words: i % 7 === 0 ? ['adult', 'xxx'] : null, folder_id: null,
    })),
    vodCategories: [],
  };
  await db.execute('INSERT OR REPLACE INTO prefs (key, value) VALUES (?, ?)', ['${key}', JSON.stringify(backup)]);
  await db.checkpoint('TRUNCATE');
}`;

const timed = (call) => `async () => {
  const { libraryAccess } = await window.__kemraAutomation.library();
  const started = performance.now();
  await libraryAccess.${call};
  return performance.now() - started;
}`;

const dropAll = `async () => {
  const { db } = await window.__kemraAutomation.library();
  for (const table of ['programs', 'channel_categories', 'channels', 'categories', 'sourcesMeta', 'dvr_recordings', 'dvr_schedules', 'prefs']) {
    await db.execute('DELETE FROM ' + table);
  }
  await db.checkpoint('TRUNCATE');
}`;

function literal(value) {
  if (value === null || value === undefined) return 'NULL';
  if (typeof value === 'number') return String(value);
  return `'${String(value).replaceAll("'", "''")}'`;
}

/** A statement with its "?" or "$1" placeholders replaced by literals, for the sqlite3 tool. */
function inline(sql, values) {
  let next = 0;
  return sql.replace(/\?|\$1\b/g, (mark) => literal(mark === '$1' ? values[0] : values[next++]));
}

/** Milliseconds the sqlite3 tool takes for the statements, in one transaction, on `file`. */
function cliMs(file, statements) {
  const script = ['BEGIN IMMEDIATE;', ...statements.map((s) => `${s};`), 'COMMIT;'].join('\n');
  const started = performance.now();
  // The rows it reads are not wanted, only the time it takes to read them.
  const run = spawnSync('sqlite3', ['-batch', file], {
    input: script,
    encoding: 'utf8',
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  const ms = performance.now() - started;
  if (run.status !== 0) throw new Error(`sqlite3 failed: ${run.error ?? run.stderr}`);
  return ms;
}

// What the restore runs: the backup's presence, per list the count of rows
// back and waiting and the update, then the backup's removal (every entry is
// back in this fill). The sqlite3 tool reads the same stored backup.
function restoreStatements() {
  const key = [CUSTOMIZATIONS_BACKUP_KEY];
  const statements = [inline('SELECT 1 AS found FROM prefs WHERE key = ?', key)];
  for (const [list, shape] of [
    ['categories', CATEGORY_RESTORE],
    ['channels', CHANNEL_RESTORE],
    ['vodCategories', VOD_CATEGORY_RESTORE],
  ]) {
    statements.push(inline(restoreCountSql(list, shape), key));
    if (list !== 'vodCategories') statements.push(inline(restoreUpdateSql(list, shape), key));
  }
  statements.push(inline('DELETE FROM prefs WHERE key = ?', key));
  return statements;
}

const best = (list) => Math.min(...list);
const line = (label, page, cli, target) =>
  console.log(
    `${label.padEnd(44)} page ${page.toFixed(0).padStart(6)} ms   sqlite3 ${cli.toFixed(0).padStart(6)} ms   ` +
      `ratio ${(page / cli).toFixed(2)} (target: at most ${target})`,
  );

const scratch = mkdtempSync(join(tmpdir(), 'kemra-bench-'));
const app = await startKemra({ binary });
try {
  await app.waitFor(() => app.execute(async () => Boolean(window.__kemraAutomation)), { what: 'the page' });
  await app.execute(async () => {
    const { db } = await window.__kemraAutomation.library();
    await db.dbPromise;
    await db.linkBackfill;
  });
  const file = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db');
  const copy = join(scratch, 'copy.db');
  const removal = { page: [], cli: [] };
  const restore = { page: [], cli: [] };

  for (let round = 0; round < ROUNDS; round += 1) {
    await app.execute(fillSources(SOURCE, CHANNELS, PROGRAMMES));
    copyFileSync(file, copy);
    removal.page.push(await app.execute(timed(`clearSourceData('${SOURCE}')`)));
    removal.cli.push(cliMs(copy, SOURCE_LIVE_CLEANUP.map((sql) => inline(sql, [SOURCE]))));
    await app.execute(dropAll);

    await app.execute(fillCustomised(CUSTOMISED_CHANNELS, CUSTOMISED_CATEGORIES, CUSTOMIZATIONS_BACKUP_KEY));
    copyFileSync(file, copy);
    restore.page.push(await app.execute(timed('restoreUserCustomizations()')));
    restore.cli.push(cliMs(copy, restoreStatements()));
    await app.execute(dropAll);
  }

  line(`clearSourceData (${CHANNELS} ch, ${PROGRAMMES} prog)`, best(removal.page), best(removal.cli), 1.5);
  line(
    `restoreUserCustomizations (${CUSTOMISED_CHANNELS} ch, ${CUSTOMISED_CATEGORIES} cat)`,
    best(restore.page),
    best(restore.cli),
    2,
  );
} finally {
  await app.close();
  rmSync(scratch, { recursive: true, force: true });
}
