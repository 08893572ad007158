// The DVR dashboard in the real program, on a library of 200 recordings (each
// with a 1280x720 JPEG thumbnail in the recordings folder) and 50 waiting
// schedules:
// - the dashboard shown until its lists are drawn (the Scheduled tab's 50
//   cards laid out, the Recordings badge counting 200), beside the sqlite3
//   tool running the same two SELECTs on the file plus a bare WebKitGTK page
//   (minimal_webview) putting the same cards back into the same DOM;
// - the Recordings tab reading its 200 thumbnails, until every card shows its
//   image, beside the same get_recording_thumbnail calls made alone from the
//   page, one after another as the tab makes them;
// - the CPU of the program's process tree (its web processes and the
//   recorder's FFmpeg children included) with 8 recordings running from the
//   loopback media server, the dashboard open against it closed: as the user
//   has it, then with the title bar's pulsing recording mark stopped, whose
//   repaints would otherwise hide the dashboard's own cost.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { availableParallelism, loadavg } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { callFromPage, sqlInPage, startKemra, waitForLibrarySchema, withSettingsFile } from '../../tests/e2e/harness.mjs';
import { startMediaServer } from '../../tests/fakes/media_server.mjs';
import { bareRowTimes } from '../guide/bareRows.mjs';
import { cliStatementSetReads, quantile } from '../guide/bigLibrary.mjs';
import { minimalWebview, serialisePage } from '../guide/memory.mjs';
import { CLOCK_TICKS, treeTicks } from '../support/processTree.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const RECORDINGS = 200;
const SCHEDULES = 50;
const RUNNING = 8;
const OPEN_ROUNDS = 15;
const OPEN_BLOCK = 5;
const THUMB_ROUNDS = 5;
const CPU_PAIRS = 3;
const CPU_WINDOW_MS = 8_000;
const CPU_SETTLE_MS = 2_000;
const CLIP_SECONDS = 300;

const ms = (value) => `${value.toFixed(1)} ms`;
const load = () => `load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;

// The two lists as the dashboard reads them.
const LIST_QUERIES = [
  { sql: "SELECT * FROM dvr_schedules WHERE status IN ('scheduled', 'recording') ORDER BY scheduled_start ASC" },
  { sql: "SELECT * FROM dvr_recordings WHERE status IN ('completed', 'partial', 'recording') ORDER BY COALESCE(created_at, 0) DESC" },
];

// 200 recordings of the last 200 days (every tenth partial, stopped by the
// user), each with its thumbnail, and 50 schedules six hours apart from
// tomorrow on, one in five daily, one in five weekly, one in five every 3 days.
function seedStatements(folder, now) {
  const series = (n) => `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${n}) `;
  return [
    ['execute', 'INSERT OR REPLACE INTO dvr_settings (key, value) VALUES (?, ?)', ['storage_path', folder]],
    ['execute', `${series(RECORDINGS)}INSERT INTO dvr_recordings (id, schedule_id, file_path, filename, channel_name, program_title, ` +
      'size_bytes, scheduled_start, scheduled_end, actual_start, actual_end, duration_sec, status, created_at, thumbnail_path, ' +
      'progress_seconds, stream_type, reconnect_strategy, stop_reason) ' +
      "SELECT i, NULL, ? || '/Recording ' || printf('%03d', i) || '.ts', 'Recording ' || printf('%03d', i) || '.ts', " +
      "'Channel ' || (i % 12 + 1), 'Programme number ' || i, 1500000000, ? - i * 86400, ? - i * 86400 + 3600, " +
      '? - i * 86400, ? - i * 86400 + 3600, 3600, ' +
      "CASE WHEN i % 10 = 0 THEN 'partial' ELSE 'completed' END, ? - i * 86400, ? || '/.thumbnails/' || i || '.jpg', " +
      "CASE WHEN i % 3 = 0 THEN 1200 ELSE 0 END, CASE WHEN i % 2 = 0 THEN 'hls' ELSE 'direct' END, 'auto', " +
      "CASE WHEN i % 10 = 0 THEN 'stopped_by_user' ELSE 'stream_ended' END FROM n",
    [folder, now, now, now, now, now, folder]],
    ['execute', `${series(SCHEDULES)}INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, ` +
      'scheduled_end, start_padding_sec, end_padding_sec, status, recurrence, created_at, stream_url) ' +
      "SELECT 'bench', 'bench-' || (i % 12 + 1), 'Channel ' || (i % 12 + 1), 'Upcoming programme ' || i, " +
      '? + 86400 + i * 21600, ? + 86400 + i * 21600 + 3600, 60, 300, ' +
      "'scheduled', CASE i % 5 WHEN 0 THEN 'daily' WHEN 1 THEN 'weekly' WHEN 2 THEN 'every:3' END, ?, " +
      "'http://127.0.0.1:9/live/' || i || '.ts' FROM n",
    [now, now, now]],
  ];
}

// One thumbnail as the recorder takes them from an HD stream, copied for every recording.
function writeThumbnails(folder) {
  const thumbnails = join(folder, '.thumbnails');
  mkdirSync(thumbnails, { recursive: true });
  const first = join(thumbnails, '1.jpg');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=1280x720:rate=25',
    '-frames:v', '1', '-q:v', '2', first]);
  const bytes = readFileSync(first);
  for (let id = 2; id <= RECORDINGS; id += 1) writeFileSync(join(thumbnails, `${id}.jpg`), bytes);
  return bytes.length;
}

// Closes the dashboard, waits for it to unmount, then shows it and times until
// the Scheduled tab's cards are in the DOM and laid out and the Recordings
// badge counts the recording list.
const openDashboard = `async (cards, recordings) => {
  const root = window.__kemraAutomation.appRoot;
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  root.showView('none');
  const closing = performance.now();
  while (document.querySelector('.dvr-dashboard')) {
    if (performance.now() - closing > 10000) throw new Error('the dashboard did not close');
    await frame();
  }
  await frame();
  await frame();
  const drawn = () => document.querySelectorAll('.dvr-card').length === cards
    && document.querySelector('.dvr-tab[data-tab="recordings"] .dvr-tab-badge')?.textContent === String(recordings);
  return new Promise((resolve, reject) => {
    let started = 0;
    const observer = new MutationObserver(() => {
      if (!drawn()) return;
      void document.body.offsetHeight;
      const took = performance.now() - started;
      observer.disconnect();
      clearTimeout(timer);
      resolve(took);
    });
    const timer = setTimeout(() => {
      observer.disconnect();
      reject(new Error('the lists were not drawn: ' + document.querySelectorAll('.dvr-card').length + ' cards'));
    }, 20000);
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    started = performance.now();
    root.showView('dvr');
  });
}`;

// From the Scheduled tab, opens the Recordings tab and times until all its
// cards are drawn, until every card has its thumbnail image (the URLs made
// from the bytes read), and until those images are decoded.
const openRecordings = `async (count) => {
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  document.querySelector('.dvr-tab[data-tab="scheduled"]').click();
  const leaving = performance.now();
  while (document.querySelector('.recordings-tab')) {
    if (performance.now() - leaving > 10000) throw new Error('the Recordings tab stayed');
    await frame();
  }
  await frame();
  await frame();
  const content = document.querySelector('.dvr-content');
  return new Promise((resolve, reject) => {
    let started = 0;
    let cards = null;
    const observer = new MutationObserver(() => {
      if (cards === null && content.querySelectorAll('.recording-card').length === count) cards = performance.now() - started;
      const images = content.querySelectorAll('.recording-card .recording-thumb img');
      if (images.length !== count) return;
      void document.body.offsetHeight;
      const shown = performance.now() - started;
      observer.disconnect();
      clearTimeout(timer);
      Promise.all([...images].map((image) => image.decode().catch(() => undefined)))
        .then(() => resolve({ cards, shown, decoded: performance.now() - started }));
    });
    const timer = setTimeout(() => {
      observer.disconnect();
      reject(new Error('the thumbnails were not all shown: ' + content.querySelectorAll('.recording-thumb img').length));
    }, 60000);
    observer.observe(content, { childList: true, subtree: true, attributes: true, attributeFilter: ['src'] });
    started = performance.now();
    document.querySelector('.dvr-tab[data-tab="recordings"]').click();
  });
}`;

// The same thumbnail reads alone: the commands one after another, each answer parsed.
const thumbnailCalls = `async (count) => {
  const started = performance.now();
  let bytes = 0;
  for (let id = 1; id <= count; id += 1) {
    const answer = await window.webkit.messageHandlers.kemra.postMessage(
      JSON.stringify({ cmd: 'get_recording_thumbnail', args: { recordingId: id } }));
    bytes += JSON.parse(answer).length;
  }
  return { ms: performance.now() - started, bytes };
}`;

// The tree's CPU over a window as a share of one core, in all and by command;
// a process that ended meanwhile counts until its last reading.
async function cpuShare(exe, windowMs) {
  const before = treeTicks(exe);
  const started = Date.now();
  await sleep(windowMs);
  const after = treeTicks(exe);
  const elapsed = (Date.now() - started) / 1000;
  const byName = new Map();
  for (const [pid, { name, ticks }] of after) {
    byName.set(name, (byName.get(name) ?? 0) + (ticks - (before.get(pid)?.ticks ?? 0)) / CLOCK_TICKS / elapsed);
  }
  return { share: [...byName.values()].reduce((a, b) => a + b, 0), byName, processes: after.size };
}

async function listsDrawn(app, file) {
  // The page's rounds and the sqlite3 tool's are taken in turns, so a change in the machine's load meets both alike.
  const times = [];
  const cli = [];
  for (let done = 0; done < OPEN_ROUNDS; done += OPEN_BLOCK) {
    for (let r = 0; r < OPEN_BLOCK; r += 1) times.push(await app.execute(openDashboard, SCHEDULES, RECORDINGS));
    cli.push(...cliStatementSetReads(file, LIST_QUERIES, OPEN_BLOCK));
  }
  return { times, cli };
}

async function thumbnailsRead(app) {
  const page = [];
  const alone = [];
  let bytes = 0;
  for (let r = 0; r < THUMB_ROUNDS; r += 1) {
    page.push(await app.execute(openRecordings, RECORDINGS));
    const calls = await app.execute(thumbnailCalls, RECORDINGS);
    alone.push(calls.ms);
    bytes = calls.bytes;
  }
  const shown = quantile(page.map((round) => round.shown), 0.5);
  const floor = quantile(alone, 0.5);
  console.log(`${RECORDINGS} thumbnails read (${(bytes / RECORDINGS / 1024).toFixed(0)} KiB each): Recordings tab until every card ` +
    `shows its image median ${ms(shown)} (cards drawn at ${ms(quantile(page.map((round) => round.cards), 0.5))}, images decoded at ` +
    `${ms(quantile(page.map((round) => round.decoded), 0.5))}); the same get_recording_thumbnail calls alone median ${ms(floor)} (floor), ` +
    `ratio ${(shown / floor).toFixed(2)} (goal: ratio <= 1.2); ${load()}`);
}

// The title bar's pulsing recording mark, stopped or let go on.
const titleBarPulse = `async (running) => {
  for (const animation of document.getAnimations()) {
    if (!animation.effect?.target?.closest?.('.title-bar')) continue;
    if (running) animation.play();
    else animation.pause();
  }
  return true;
}`;

const percent = (share) => `${(share * 100).toFixed(1)} %`;

// Windows with the dashboard closed and open in turns; answers both medians
// and the commands' shares of the open windows.
async function openAndClosed(app, exe, { pulse }) {
  const show = (view) => app.execute(`async () => { window.__kemraAutomation.appRoot.showView(${JSON.stringify(view)}); return true; }`);
  const closed = [];
  const open = [];
  let last = null;
  for (let pair = 0; pair < CPU_PAIRS; pair += 1) {
    await show('none');
    await app.waitFor(() => app.execute(async () => !document.querySelector('.dvr-dashboard')), { what: 'the dashboard closed' });
    await sleep(CPU_SETTLE_MS);
    await app.execute(titleBarPulse, pulse);
    closed.push((await cpuShare(exe, CPU_WINDOW_MS)).share);
    await show('dvr');
    await app.waitFor(() => app.execute(`async () => document.querySelectorAll('.dvr-card.is-recording .dvr-progress').length === ${RUNNING}`),
      { what: 'the running recordings on the dashboard', timeoutMs: 30_000 });
    await sleep(CPU_SETTLE_MS);
    await app.execute(titleBarPulse, pulse);
    last = await cpuShare(exe, CPU_WINDOW_MS);
    open.push(last.share);
  }
  await app.execute(titleBarPulse, true);
  const value = quantile(open, 0.5);
  const floor = quantile(closed, 0.5);
  const top = [...last.byName].sort((a, b) => b[1] - a[1]).slice(0, 3).map(([name, share]) => `${name} ${percent(share)}`).join(', ');
  return { value, floor, open, closed, top, processes: last.processes };
}

async function cpuWithRecordings(app, media, exe) {
  const now = Math.floor(Date.now() / 1000);
  const ids = [];
  for (let i = 1; i <= RUNNING; i += 1) {
    const scheduled = await callFromPage(app, 'schedule_recording', {
      request: {
        source_id: `bench-live-${i}`, channel_id: `bench-live-${i}`, channel_name: `Live ${i}`, program_title: `Running ${i}`,
        scheduled_start: now, scheduled_end: 0, start_padding_sec: 0, end_padding_sec: 0, stream_url: `${media.liveUrl('live')}?n=${i}`,
      },
    });
    if (typeof scheduled.answer !== 'number') throw new Error(`schedule_recording: ${JSON.stringify(scheduled)}`);
    ids.push(scheduled.answer);
  }
  const bytes = async () => {
    const active = (await callFromPage(app, 'get_active_recordings', {})).answer ?? [];
    return active.filter((entry) => ids.includes(entry.schedule_id)).map((entry) => entry.progress_bytes ?? 0);
  };
  let first = [];
  await app.waitFor(async () => (first = await bytes()).length === RUNNING && first.every((n) => n > 0),
    { what: `${RUNNING} recordings writing`, timeoutMs: 60_000 });
  // As the user sees it, then with the title bar's pulsing mark stopped: its
  // repaints, open or closed alike, would otherwise hide what the dashboard costs.
  for (const pulse of [true, false]) {
    const { value, floor, open, closed, top, processes } = await openAndClosed(app, exe, { pulse });
    console.log(`CPU of the process tree (${processes} processes) with ${RUNNING} recordings running, title bar's pulse ` +
      `${pulse ? 'on' : 'stopped'}: dashboard open median ${percent(value)} of a core [${open.map(percent).join(', ')}; ${top}], ` +
      `closed median ${percent(floor)} (floor) [${closed.map(percent).join(', ')}], ratio ${(value / floor).toFixed(2)} ` +
      `(goal: ratio <= 1.2); ${load()}`);
  }
  const last = await bytes();
  if (last.length !== RUNNING || last.some((n, i) => !(n > first[i]))) throw new Error(`the recordings stopped writing: ${last}`);
}

const viewer = minimalWebview(binary);
const exe = realpathSync(binary);
console.log(`-- started at ${load()}`);
const media = await startMediaServer({ clips: ['live'], seconds: CLIP_SECONDS });
const app = await startKemra({ binary, prepare: withSettingsFile({ settings: { epgRefreshHours: 0, vodRefreshHours: 0 }, sources: [] }) });
let lists = null;
let page = null;
try {
  await waitForLibrarySchema(app, { appRoot: true });
  await app.waitFor(async () => !(await callFromPage(app, 'get_active_recordings', {})).error, { what: 'the DVR state', timeoutMs: 30_000 });
  const folder = join(app.home, 'Recordings');
  const thumbnailBytes = writeThumbnails(folder);
  await app.execute(sqlInPage(seedStatements(folder, Math.floor(Date.now() / 1000))));
  await app.execute(async () => {
    const { db } = await window.__kemraAutomation.library();
    await db.checkpoint('TRUNCATE');
    return true;
  });
  console.log(`seeded ${RECORDINGS} recordings (thumbnails of ${(thumbnailBytes / 1024).toFixed(0)} KiB) and ${SCHEDULES} schedules`);

  lists = await listsDrawn(app, join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db'));
  // The dashboard as its lists left it, for the bare page.
  page = await app.execute(serialisePage);
  await thumbnailsRead(app);
  await cpuWithRecordings(app, media, exe);
  console.log(`measured until ${load()}`);
} finally {
  await app.close();
  await media.close();
}

// Alone on the machine, as the program was.
const bare = await bareRowTimes(viewer, page, { area: '.dvr-content', holders: ['.dvr-card-grid'], rows: '.dvr-card' });
const shown = quantile(lists.times, 0.5);
const sqlite = quantile(lists.cli, 0.5);
const drawing = quantile(bare.times.slice(1), 0.5);
const floor = sqlite + drawing;
console.log(`dashboard shown to lists drawn (${bare.rows} schedule cards, ${RECORDINGS} recordings listed): page median ${ms(shown)}, ` +
  `p95 ${ms(quantile(lists.times, 0.95))}; sqlite3 running the two SELECTs median ${ms(sqlite)} plus the bare page drawing the same ` +
  `cards median ${ms(drawing)}: ${ms(floor)} (floor), ratio ${(shown / floor).toFixed(2)} (goal: ratio <= 1.5); ${load()}`);
