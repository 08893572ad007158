// The stream probe and the failover grouping in the real program, on the
// guide benchmarks' library (bigLibrary.mjs: 100,000 channels of source "b"):
// - smart auto-grouping (`autoGroupChannels`) over all of them, named in
//   pairs that differ only in their quality tag ("Channel 000001 HD" and
//   "Channel 000001 FHD", 50,000 proposals), beside its own scope read
//   (`loadScanChannels` with the same options) alone;
// - the probe manager's "missing-badges" targets (the channels without a
//   quality badge, half of them here) beside sqlite3 running the statement
//   the page sent on the file;
// - the badge saves of a 32-worker scan of 500 loopback channels (the probe
//   fake's live clip): the page's save of each 5-row batch, while the scan
//   runs, beside sqlite3 running the same upserts on the file afterwards
//   (means: both clocks tick in whole milliseconds);
// - a letter typed into the results' search over 10,000 results: from the key
//   until the list's DOM has settled, beside a bare WebKitGTK page putting
//   the same drawn rows back in place.
import { spawnSync } from 'node:child_process';
import { availableParallelism, loadavg } from 'node:os';
import { join } from 'node:path';
import { armKeystroke, bareRowTimes, keystrokeResult } from '../guide/bareRows.mjs';
import { cliWindowReads, quantile, startOnBigLibrary } from '../guide/bigLibrary.mjs';
import { minimalWebview, serialisePage } from '../guide/memory.mjs';
import { startProbeStreams } from '../../tests/fakes/probe_streams.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const GROUP_ROUNDS = 7;
const TARGET_ROUNDS = 15;
const TARGET_BLOCK = 5;
const SCAN_CHANNELS = 500;
const SCAN_WORKERS = 32;
const SAVE_BATCH = 5;
const FLOOR_BATCHES = 60;
const RESULTS = 10_000;
const KEY_ROUNDS = 15;
const BARE_SAMPLES = 15;
const BARE_PER_SAMPLE = 20;
// "Channel 000001 FHD" and "Channel 000001 HD": "f" keeps half the results.
const LETTER = 'f';
const MANAGER = '.probe-manager';
const SEARCH = `${MANAGER} .probe-search`;
const AREA = `${MANAGER} .probe-table-body`;

const ms = (value) => `${value.toFixed(1)} ms`;
const load = () => `load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;

// Channel i and i + 1 (i odd) share a name and differ in their quality tag.
const namePairs = `async () => {
  const { db } = await window.__kemraAutomation.library();
  await db.execute("UPDATE channels SET name = 'Channel ' || printf('%06d', (CAST(substr(stream_id, 3) AS INTEGER) + 1) / 2) || " +
    "CASE WHEN CAST(substr(stream_id, 3) AS INTEGER) % 2 = 0 THEN ' HD' ELSE ' FHD' END WHERE source_id = 'b'");
  await db.checkpoint('TRUNCATE');
  return true;
}`;

// Rounds of the grouping and of its scope read, taken in turns.
const groupingRounds = `async (rounds) => {
  const { channelGrouping } = await window.__kemraAutomation.failover();
  const options = {};
  const grouping = [];
  const scope = [];
  let proposals = 0;
  let channels = 0;
  for (let r = 0; r < rounds; r += 1) {
    let started = performance.now();
    const found = await channelGrouping.autoGroupChannels(options);
    grouping.push(performance.now() - started);
    proposals = found.proposedGroups.length;
    started = performance.now();
    channels = (await channelGrouping.loadScanChannels(options)).length;
    scope.push(performance.now() - started);
  }
  return { grouping, scope, proposals, channels };
}`;

async function autoGrouping(app) {
  await app.execute(namePairs);
  // A first round warms the page's code paths; it is not counted.
  await app.execute(groupingRounds, 1);
  const result = await app.execute(groupingRounds, GROUP_ROUNDS);
  const page = quantile(result.grouping, 0.5);
  const floor = quantile(result.scope, 0.5);
  console.log(`autoGroupChannels over ${result.channels} channels (${result.proposals} proposals): median ${ms(page)}, ` +
    `p95 ${ms(quantile(result.grouping, 0.95))}; its scope read alone median ${ms(floor)} (floor), ` +
    `ratio ${(page / floor).toFixed(2)} (goal: ratio <= 2)`);
}

// Every second channel of "b" gets a quality badge, the others are the targets.
const halfBadged = `async () => {
  const { db } = await window.__kemraAutomation.library();
  await db.execute("INSERT OR REPLACE INTO channelMetadata (stream_id, source_id, resolution_width, resolution_height, fps, " +
    "audio_channels, quality_label, last_updated) SELECT stream_id, source_id, 1920, 1080, 25, 'Stereo', '1080p', " +
    "'2026-01-01T00:00:00.000Z' FROM channels WHERE source_id = 'b' AND CAST(substr(stream_id, 3) AS INTEGER) % 2 = 0");
  await db.checkpoint('TRUNCATE');
  return true;
}`;

// Rounds of the manager's "missing-badges" targets over the enabled source,
// with the statements they sent.
const targetRounds = `async (rounds) => {
  const { db } = await window.__kemraAutomation.library();
  const { loadTargetChannels } = await window.__kemraAutomation.probeTargets();
  const sent = [];
  const query = (sql, values) => {
    sent.push({ sql, params: values ?? [] });
    return db.query(sql, values);
  };
  const times = [];
  let targets = 0;
  for (let r = 0; r < rounds; r += 1) {
    const started = performance.now();
    targets = (await loadTargetChannels(query, { scope: 'missing-badges', sources: [{ id: 'b', enabled: true }] })).length;
    times.push(performance.now() - started);
  }
  return { times, targets, statements: sent.slice(0, sent.length / rounds) };
}`;

async function missingBadgeTargets(app, file) {
  await app.execute(halfBadged);
  await app.execute(targetRounds, 1);
  const page = [];
  const cli = [];
  let result;
  // The page's rounds and the sqlite3 tool's are taken in turns, a few at a time.
  for (let done = 0; done < TARGET_ROUNDS; done += TARGET_BLOCK) {
    result = await app.execute(targetRounds, TARGET_BLOCK);
    if (result.statements.length !== 1) throw new Error(`the targets took ${result.statements.length} statements`);
    page.push(...result.times);
    const [{ sql, params }] = result.statements;
    cli.push(...cliWindowReads(file, sql, params, TARGET_BLOCK));
  }
  const median = quantile(page, 0.5);
  const floor = quantile(cli, 0.5);
  console.log(`"missing-badges" targets (${result.targets} of 100000 channels): page median ${ms(median)}, ` +
    `p95 ${ms(quantile(page, 0.95))}; sqlite3 on its statement median ${ms(floor)} (floor), ` +
    `ratio ${(median / floor).toFixed(2)} (goal: ratio <= 1.5)`);
}

// Times every badge save the page sends through the bridge, with its rows.
const recordSaves = `async () => {
  const handler = window.webkit.messageHandlers.kemra;
  const send = handler.postMessage;
  window.__benchSaves = [];
  window.__benchSaveHandler = handler;
  handler.postMessage = function recorded(message) {
    const call = JSON.parse(message);
    const answer = send.call(this, message);
    if (call.cmd !== 'bulk_upsert_channel_metadata') return answer;
    const started = performance.now();
    const record = { items: call.args.items, ms: null };
    window.__benchSaves.push(record);
    return answer.then((value) => {
      record.ms = performance.now() - started;
      return value;
    });
  };
  return true;
}`;

// Starts a scan of the channels through the page's probe client; its end is kept in window.__benchScan.
const startScan = `async (channels, workers) => {
  const { runChannelProbe } = await window.__kemraAutomation.probe();
  window.__benchScan = { finished: null, batches: 0 };
  await runChannelProbe(channels, { concurrency: workers, timeout_secs: 30, max_retries: 0, auto_save_badges: true }, {
    onBatch: () => { window.__benchScan.batches += 1; },
    onFinished: (summary) => { window.__benchScan.finished = summary; },
  });
  return true;
}`;

const scanState = `async () => {
  const saves = window.__benchSaves ?? [];
  return { finished: window.__benchScan?.finished ?? null, pending: saves.filter((save) => save.ms === null).length };
}`;

const METADATA_COLUMNS = ['stream_id', 'source_id', 'resolution_width', 'resolution_height', 'fps', 'audio_channels',
  'quality_label', 'video_bitrate_kbps', 'audio_bitrate_kbps', 'bitrate_kbps', 'last_updated'];
const sqlLiteral = (value) => {
  if (value === null || value === undefined) return 'NULL';
  return typeof value === 'number' ? String(value) : `'${String(value).replaceAll("'", "''")}'`;
};
// The keep-when-null upsert of the library's bulk writer, with the values in place.
const upsertText = (row) => `INSERT INTO channelMetadata (${METADATA_COLUMNS.join(', ')}) ` +
  `VALUES (${METADATA_COLUMNS.map((column) => sqlLiteral(row[column])).join(', ')}) ON CONFLICT(stream_id) DO UPDATE SET ` +
  METADATA_COLUMNS.slice(1).map((column) => (column === 'source_id' || column === 'last_updated'
    ? `${column} = excluded.${column}`
    : `${column} = COALESCE(excluded.${column}, channelMetadata.${column})`)).join(', ');

// The sqlite3 tool's timer and the page's clock both tick in whole
// milliseconds, about what one small batch takes: the batches are compared
// by their mean. The tool's is its run of the batches (each BEGIN, its
// upserts, COMMIT) less a run without them, over their count.
const runSqlite = (file, script) => {
  const started = process.hrtime.bigint();
  const run = spawnSync('sqlite3', ['-batch', file], { input: script, encoding: 'utf8', maxBuffer: 1 << 30 });
  if (run.status !== 0) throw new Error(`sqlite3 failed: ${run.stderr}`);
  return Number(process.hrtime.bigint() - started) / 1e6;
};

/** The mean time of one batch's upsert in the sqlite3 tool on the file, in ms (the median of `rounds` runs). */
function cliBatchWrites(file, batches, rounds = 5) {
  const script = batches.flatMap((rows) => ['BEGIN;', ...rows.map((row) => `${upsertText(row)};`), 'COMMIT;']).join('\n');
  const means = [];
  for (let r = 0; r < rounds; r += 1) {
    const empty = runSqlite(file, 'SELECT 1;');
    means.push((runSqlite(file, script) - empty) / batches.length);
  }
  return quantile(means, 0.5);
}

async function badgeSaves(app, file, streams) {
  const channels = Array.from({ length: SCAN_CHANNELS }, (_, i) => ({
    stream_id: `p_${i + 1}`, source_id: 'p', name: `Probe ${i + 1}`, url: streams.liveUrl(`p${i + 1}`), category_id: null,
  }));
  await app.execute(recordSaves);
  await app.execute(startScan, channels, SCAN_WORKERS);
  const started = Date.now();
  await app.waitFor(async () => {
    const state = await app.execute(scanState);
    return state.finished && state.pending === 0;
  }, { what: 'the scan and its saves', timeoutMs: 600_000, intervalMs: 500 });
  const scanSeconds = (Date.now() - started) / 1000;
  const saves = await app.execute(async () => window.__benchSaves);
  const full = saves.filter((save) => save.items.length === SAVE_BATCH);
  const rows = saves.reduce((sum, save) => sum + save.items.length, 0);
  if (full.length === 0) throw new Error(`no save of ${SAVE_BATCH} rows among ${saves.length}`);
  const page = full.map((save) => save.ms);
  const floor = cliBatchWrites(file, full.slice(0, FLOOR_BATCHES).map((save) => save.items));
  const mean = page.reduce((sum, value) => sum + value, 0) / page.length;
  console.log(`badge saves of a ${SCAN_WORKERS}-worker scan of ${SCAN_CHANNELS} loopback channels (${scanSeconds.toFixed(0)} s, ` +
    `${saves.length} saves, ${rows} rows): per ${SAVE_BATCH}-row batch mean ${ms(mean)}, median ${ms(quantile(page, 0.5))}, ` +
    `p95 ${ms(quantile(page, 0.95))} over ${full.length} batches; sqlite3 running the same upsert mean ${ms(floor)} (floor), ` +
    `ratio ${(mean / floor).toFixed(2)} (goal: ratio <= 1.5)`);
}

// The first RESULTS channels of "b" (category "big") point at the fake: most
// are missing, every tenth is a DRM playlist, every seventh geoblocked.
const resultChannels = `async (base, count) => {
  const { db } = await window.__kemraAutomation.library();
  await db.execute("UPDATE channels SET direct_url = ? || CASE WHEN CAST(substr(stream_id, 3) AS INTEGER) % 10 = 0 " +
    "THEN '/drm/' || stream_id || '.m3u8' WHEN CAST(substr(stream_id, 3) AS INTEGER) % 7 = 0 THEN '/status/451/' || stream_id " +
    "ELSE '/status/404/' || stream_id END WHERE source_id = 'b' AND CAST(substr(stream_id, 3) AS INTEGER) <= ?", [base, count]);
  const rows = await db.query("SELECT * FROM channels WHERE source_id = 'b' AND CAST(substr(stream_id, 3) AS INTEGER) <= ? ORDER BY rowid", [count]);
  window.__benchResultChannels = rows.map((row) => ({ ...row, category_ids: JSON.parse(row.category_ids) }));
  return rows.length;
}`;

// Sets a range input the way dragging it does, so the page's controlled input sees it.
const slideTo = `async (selector, value) => {
  const field = document.querySelector(selector);
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, String(value));
  field.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
}`;

const clickButton = `async (selector, text) => {
  const found = [...document.querySelectorAll(selector)].find((node) => node.textContent.trim() === text);
  found?.click();
  return Boolean(found);
}`;

const textOf = (selector) => `async () => document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`;
const drawnRows = `async (area) => document.querySelectorAll(area + ' .probe-row').length`;

async function searchKeystroke(app, streams, viewer) {
  const count = await app.execute(resultChannels, streams.url, RESULTS);
  await app.execute(async () => {
    window.openChannelProbe(null, null, window.__benchResultChannels);
    return true;
  });
  await app.waitFor(() => app.execute(textOf(`${MANAGER} .probe-controls .probe-badge`)).then((text) => text === `${count} Channels`),
    { what: 'the manager with its targets', timeoutMs: 60_000 });
  // The most workers the manager offers, and no retries of the dead ones.
  const sliders = `${MANAGER} .probe-options .probe-slider`;
  await app.execute(slideTo, `${sliders} input`, 5);
  await app.execute(`async () => {
    const field = document.querySelectorAll(${JSON.stringify(`${sliders} input`)})[2];
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, '0');
    field.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  }`);
  if (!(await app.execute(clickButton, `${MANAGER} .probe-run-buttons button`, 'Start Probe'))) throw new Error('no Start Probe button');
  await app.waitFor(() => app.execute(textOf(`${MANAGER} .probe-progress-head strong`)).then((text) => text === 'Probe Completed'),
    { what: `the ${count} results`, timeoutMs: 600_000, intervalMs: 500 });
  const tab = await app.execute(textOf(`${MANAGER} .probe-tab`));
  if (tab !== `All (${count})`) throw new Error(`the results tab reads ${tab}`);

  const settled = [];
  let rows = { before: 0, after: 0 };
  for (let r = 0; r < KEY_ROUNDS; r += 1) {
    const before = await app.execute(drawnRows, AREA);
    await app.execute(armKeystroke, AREA, SEARCH);
    await app.type(SEARCH, LETTER);
    const result = await app.execute(keystrokeResult);
    if (!result) throw new Error('the results did not change after a typed letter');
    settled.push(result.settledMs);
    rows = { before, after: await app.execute(drawnRows, AREA) };
    if (r === KEY_ROUNDS - 1) break;
    await app.execute(armKeystroke, AREA, SEARCH);
    await app.type(SEARCH, '\uE003');
    await app.execute(keystrokeResult);
  }
  const page = await app.execute(serialisePage);
  const shown = await app.execute(textOf(`${MANAGER} .probe-footer-text`));
  const bare = await bareRowTimes(viewer, page, { area: AREA, holders: ['.virtual-list__inner'], rows: '.probe-row' },
    { samples: BARE_SAMPLES, perSample: BARE_PER_SAMPLE });
  const median = quantile(settled, 0.5);
  const floor = quantile(bare.times.slice(1), 0.5);
  console.log(`a letter typed into the results' search over ${count} results (${shown}; ${rows.before} drawn rows, then ` +
    `${rows.after}): settled median ${ms(median)}, p95 ${ms(quantile(settled, 0.95))}; a bare WebKitGTK page putting the ` +
    `same ${bare.rows} rows back median ${ms(floor)} (floor), ratio ${(median / floor).toFixed(2)} (goal: ratio <= 1.2)`);
}

const viewer = minimalWebview(binary);
console.log(`-- started at ${load()}`);
const app = await startOnBigLibrary(binary, { guided: 10, perChannel: 2, settings: { epgRefreshHours: 0, vodRefreshHours: 0 } });
const streams = await startProbeStreams();
try {
  const file = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db');
  await autoGrouping(app);
  await missingBadgeTargets(app, file);
  await badgeSaves(app, file, streams);
  await searchKeystroke(app, streams, viewer);
} finally {
  await app.close();
  await streams.close();
}
console.log(`-- ended at ${load()}`);
