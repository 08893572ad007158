// The configuration backup in the real program, on the guide benchmarks'
// library (bigLibrary.mjs: 100,000 channels, 500,000 programmes) with a
// user's data on top: 5,000 favourites, 2,000 channel aliases and 200
// recordings with their schedules.
// - export: the page building the backup and writing its file, beside the
//   sqlite3 tool running the same SELECTs in JSON mode into a file;
// - import: the page reading that file and restoring it, beside the sqlite3
//   tool running the same statements in one transaction on a copy of the
//   library; the rounds restore into a library that already holds the
//   file's data (as a second import does), the first import over the whole
//   big library is shown besides;
// - the longest stall of the page (the longest gap between zero-delay
//   timers) during a timed backup into the backup folder, beside the same
//   measure while the page turns the same backup object into its text
//   (JSON.stringify) and writes it.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { quantile, startOnBigLibrary } from '../guide/bigLibrary.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const FAVOURITES = 5_000;
const ALIASES = 2_000;
const RECORDINGS = 200;
const EXPORT_ROUNDS = 10;
const IMPORT_ROUNDS = 6;
const STALL_ROUNDS = 8;
const BLOCK = 2;

const ms = (value) => `${value.toFixed(1)} ms`;
const load = () => `load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;

// The user's data: every 20th channel a favourite, every 50th (seven before
// it) an alias, and finished recordings of the last 200 days, each with its
// schedule (whose address carries an account, as a provider's does).
const userData = `async (favourites, aliases, recordings, now) => {
  const { db } = await window.__kemraAutomation.library();
  const series = (n) => 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ' + n + ') ';
  await db.execute(series(favourites) + "UPDATE channels SET is_favorite = 1, fav_order = " +
    "(SELECT i FROM n WHERE 'b_' || (i * 20) = channels.stream_id) WHERE stream_id IN (SELECT 'b_' || (i * 20) FROM n)");
  await db.execute(series(aliases) + "UPDATE channels SET alias = 'My channel ' || " +
    "(SELECT i FROM n WHERE 'b_' || (i * 50 - 7) = channels.stream_id) WHERE stream_id IN (SELECT 'b_' || (i * 50 - 7) FROM n)");
  const day = 86400000;
  await db.execute(series(recordings) + 'INSERT INTO dvr_schedules (id, source_id, channel_id, channel_name, program_title, ' +
    'scheduled_start, scheduled_end, status, created_at, stream_url) ' +
    "SELECT i, 'b', 'b_' || i, 'Channel ' || printf('%06d', i), 'Recorded programme ' || i, ? - i * ?, ? - i * ? + 3600000, " +
    "'completed', ? - i * ? - 60000, 'http://127.0.0.1:9/live/bench/secret/' || i || '.ts' FROM n",
  [now, day, now, day, now, day]);
  await db.execute(series(recordings) + 'INSERT INTO dvr_recordings (id, schedule_id, file_path, filename, channel_name, ' +
    'program_title, size_bytes, scheduled_start, scheduled_end, actual_start, actual_end, duration_sec, status, created_at) ' +
    "SELECT i, i, '/recordings/recording-' || i || '.ts', 'recording-' || i || '.ts', 'Channel ' || printf('%06d', i), " +
    "'Recorded programme ' || i, 1500000000, ? - i * ?, ? - i * ? + 3600000, ? - i * ?, ? - i * ? + 3600000, 3600, " +
    "'completed', ? - i * ? - 60000 FROM n", [now, day, now, day, now, day, now, day, now, day]);
  await db.checkpoint('TRUNCATE');
  const count = async (sql) => (await db.query(sql))[0].n;
  return {
    favourites: await count('SELECT COUNT(*) AS n FROM channels WHERE is_favorite = 1'),
    aliases: await count("SELECT COUNT(*) AS n FROM channels WHERE trim(alias) <> ''"),
    recordings: await count('SELECT COUNT(*) AS n FROM dvr_recordings'),
  };
}`;

// Runs `work` with the library's statements recorded ([kind, sql, values]).
const recording = `async (db, record, work) => {
  if (!record) return { value: await work(), statements: null };
  const statements = [];
  for (const kind of ['query', 'execute']) {
    const original = db[kind];
    db[kind] = (sql, values = []) => {
      statements.push([kind, sql, values]);
      return original.call(db, sql, values);
    };
  }
  try {
    return { value: await work(), statements };
  } finally {
    delete db.query;
    delete db.execute;
  }
}`;

const exportRound = `async (path, record) => {
  const { writeBackupToPath } = await window.__kemraAutomation.backup();
  const { db } = await window.__kemraAutomation.library();
  const recording = ${recording};
  const started = performance.now();
  const { value: answer, statements } = await recording(db, record, () => writeBackupToPath(path));
  const took = performance.now() - started;
  if (!answer.success) throw new Error(answer.error);
  return { ms: took, statements };
}`;

const importRound = `async (path, record) => {
  const { readBackupFile, importBackup } = await window.__kemraAutomation.backup();
  const { db } = await window.__kemraAutomation.library();
  const recording = ${recording};
  const started = performance.now();
  const { value: answer, statements } = await recording(db, record, async () => importBackup(await readBackupFile(path)));
  const took = performance.now() - started;
  if (!answer.success) throw new Error(answer.error);
  await db.checkpoint('TRUNCATE');
  const count = async (sql) => (await db.query(sql))[0].n;
  return {
    ms: took,
    statements,
    rows: {
      favourites: await count('SELECT COUNT(*) AS n FROM channels WHERE is_favorite = 1'),
      aliases: await count("SELECT COUNT(*) AS n FROM channels WHERE trim(alias) <> ''"),
      recordings: await count('SELECT COUNT(*) AS n FROM dvr_recordings'),
      channels: await count('SELECT COUNT(*) AS n FROM channels'),
    },
  };
}`;

// The longest gap between zero-delay timers while `mode` runs: "timed" a
// backup into the backup folder as the timer makes it, "floor" the text of
// the backup object built beforehand and its write to `path`.
const stallRound = `async (mode, path) => {
  const { buildBackup } = await window.__kemraAutomation.backup();
  const { autoBackups } = await window.__kemraAutomation.backupFolder();
  if (mode === 'floor' && !window.__benchBackupObject) window.__benchBackupObject = await buildBackup();
  let last = performance.now();
  let longest = 0;
  let running = true;
  const beat = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (running) setTimeout(beat, 0);
  };
  setTimeout(beat, 0);
  const started = performance.now();
  let answer;
  if (mode === 'timed') {
    answer = await autoBackups.backupNow();
  } else {
    const text = JSON.stringify(window.__benchBackupObject, null, 2);
    await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd: 'plugin:fs|write_text_file', args: { path, text } }));
    answer = { success: true, filePath: path };
  }
  const took = performance.now() - started;
  running = false;
  longest = Math.max(longest, performance.now() - last);
  if (!answer.success) throw new Error(answer.error);
  return { longest, ms: took, filePath: answer.filePath };
}`;

function literal(value) {
  if (value === null || value === undefined) return 'NULL';
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : 'NULL';
  if (typeof value === 'boolean') return value ? '1' : '0';
  return `'${String(value).replaceAll("'", "''")}'`;
}

// A statement with its bound values written in: "?" in order, "$N" by number.
function withValues(sql, values) {
  let next = 0;
  return sql.replace(/\?|\$(\d+)/g, (_, n) => literal(values[n ? Number(n) - 1 : next++]));
}

function sqlite3(file, args, script) {
  const started = performance.now();
  const run = spawnSync('sqlite3', ['-batch', ...args, file], { input: script, encoding: 'utf8', maxBuffer: 1 << 30 });
  const took = performance.now() - started;
  if (run.status !== 0 || run.stderr) throw new Error(`sqlite3 failed: ${run.stderr}`);
  return took;
}

// The export's SELECTs in JSON mode into a file, as one sqlite3 run (start, open and all).
function cliExport(file, statements, out) {
  const selects = statements.filter(([kind]) => kind === 'query').map(([, sql, values]) => `${withValues(sql, values)};`);
  return sqlite3(file, ['-json', '-readonly'], [`.output ${out}`, ...selects].join('\n'));
}

// The import's writes, in order and in one transaction, as one sqlite3 run on `file`.
function cliImport(file, statements) {
  const writes = statements.filter(([kind]) => kind === 'execute').map(([, sql, values]) => `${withValues(sql, values)};`);
  return sqlite3(file, [], ['BEGIN;', ...writes, 'COMMIT;'].join('\n'));
}

// A copy of the library (its WAL emptied first by the page).
function copyLibrary(file, to) {
  rmSync(to, { force: true });
  sqlite3(file, ['-readonly'], `.backup '${to.replaceAll("'", "''")}'`);
}

const ratioLine = (what, page, floor, goal) => `${what}: page median ${ms(page)}, ${floor.name} median ${ms(floor.value)} ` +
  `(floor), ratio ${(page / floor.value).toFixed(2)} (goal: ratio <= ${goal})`;

console.log(`-- started at ${load()}`);
const scratch = mkdtempSync(join(tmpdir(), 'kemra-backup-bench-'));
const app = await startOnBigLibrary(binary, { settings: { epgRefreshHours: 0, vodRefreshHours: 0 } });
try {
  const dataDir = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app');
  const library = join(dataDir, 'kemra.db');
  const exportPath = join(dataDir, 'bench-export.json');
  const floorPath = join(dataDir, 'bench-floor.json');
  const seeded = await app.execute(userData, FAVOURITES, ALIASES, RECORDINGS, Date.now());
  if (seeded.favourites !== FAVOURITES || seeded.aliases !== ALIASES || seeded.recordings !== RECORDINGS) {
    throw new Error(`the library holds ${JSON.stringify(seeded)}`);
  }

  // Export: the page's rounds and the tool's in turns, a few at a time.
  const first = await app.execute(exportRound, exportPath, true);
  const statements = first.statements;
  const exportTimes = [];
  const exportFloor = [];
  for (let done = 0; done < EXPORT_ROUNDS; done += BLOCK) {
    for (let i = 0; i < BLOCK; i += 1) exportTimes.push((await app.execute(exportRound, exportPath, false)).ms);
    for (let i = 0; i < BLOCK; i += 1) exportFloor.push(cliExport(library, statements, join(scratch, 'export.json')));
  }
  const fileBytes = statSync(exportPath).size;
  const floorBytes = statSync(join(scratch, 'export.json')).size;
  console.log(ratioLine(`export (${statements.filter(([kind]) => kind === 'query').length} SELECTs; file of ` +
    `${(fileBytes / 1e6).toFixed(2)} MB, the tool's ${(floorBytes / 1e6).toFixed(2)} MB)`,
  quantile(exportTimes, 0.5), { name: 'sqlite3 -json', value: quantile(exportFloor, 0.5) }, 1.5));

  // The longest stall of a timed backup and of the floor, in turns.
  await app.execute(stallRound, 'floor', floorPath);
  await app.execute(stallRound, 'timed', null);
  const timed = [];
  const floor = [];
  for (let done = 0; done < STALL_ROUNDS; done += BLOCK) {
    for (let i = 0; i < BLOCK; i += 1) timed.push(await app.execute(stallRound, 'timed', null));
    for (let i = 0; i < BLOCK; i += 1) floor.push(await app.execute(stallRound, 'floor', floorPath));
  }
  const longest = quantile(timed.map((round) => round.longest), 0.5);
  const floorLongest = quantile(floor.map((round) => round.longest), 0.5);
  console.log(`longest page stall of a timed backup (the whole backup median ${ms(quantile(timed.map((round) => round.ms), 0.5))}): ` +
    `median ${ms(longest)}, max ${ms(Math.max(...timed.map((round) => round.longest)))}; JSON.stringify of the same object ` +
    `and its write: median ${ms(floorLongest)} (floor), ratio ${(longest / floorLongest).toFixed(2)} (goal: ratio <= 1.2)`);

  // Import: first over the whole big library, each side once from the same file.
  const bigCopy = join(scratch, 'big.db');
  copyLibrary(library, bigCopy);
  const firstImport = await app.execute(importRound, exportPath, true);
  const writes = firstImport.statements;
  const firstFloor = cliImport(bigCopy, writes);
  rmSync(bigCopy, { force: true });
  console.log(`first import over the big library (${writes.filter(([kind]) => kind === 'execute').length} statements): ` +
    `page ${ms(firstImport.ms)}, sqlite3 in one transaction ${ms(firstFloor)}, ratio ${(firstImport.ms / firstFloor).toFixed(2)}`);
  const { rows } = firstImport;
  if (rows.favourites !== FAVOURITES || rows.aliases !== ALIASES || rows.recordings !== RECORDINGS) {
    throw new Error(`the restored library holds ${JSON.stringify(rows)}`);
  }

  // Then into a library holding the file's data: the statements are the
  // same each round, and the copy ends as it began.
  const restoredCopy = join(scratch, 'restored.db');
  copyLibrary(library, restoredCopy);
  const steady = (await app.execute(importRound, exportPath, true)).statements;
  const importTimes = [];
  const importFloor = [];
  for (let done = 0; done < IMPORT_ROUNDS; done += BLOCK) {
    for (let i = 0; i < BLOCK; i += 1) importTimes.push((await app.execute(importRound, exportPath, false)).ms);
    for (let i = 0; i < BLOCK; i += 1) importFloor.push(cliImport(restoredCopy, steady));
  }
  console.log(ratioLine(`import (${steady.filter(([kind]) => kind === 'execute').length} statements; ` +
    `${rows.channels} channel rows restored)`,
  quantile(importTimes, 0.5), { name: 'sqlite3 in one transaction', value: quantile(importFloor, 0.5) }, 2));
  console.log(`measured until ${load()}`);
} finally {
  await app.close();
  rmSync(scratch, { recursive: true, force: true });
}
