// The TV guide in the real program on a library of 100,000 channels (one
// category of 10,000, one of 2,000, the rest in categories of 2,000) and
// 500,000 programmes over 14 days:
// - the window read of the visible rows +- 15 (66 channels, -2 h..+9 h), with
//   no time shift and with a 2 h source shift, beside the same statement in
//   the sqlite3 tool on the file;
// - first paint of the guide after a category is chosen (list, window, render);
// - the PSS of the process tree afterwards.
import { readFileSync, readdirSync, readlinkSync, realpathSync } from 'node:fs';
import { join } from 'node:path';
import { cliWindowReads, quantile, startOnBigLibrary } from './bigLibrary.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const CHANNELS = 100_000;
const GUIDED_CHANNELS = 10_000;
const PER_CHANNEL = 50;
const ROUNDS = 30;
const H = 3_600_000;

const WINDOW_SQL = (n) => [
  'SELECT * FROM programs_effective',
  `WHERE stream_id IN (${Array.from({ length: n }, () => '?').join(', ')})`,
  'AND start < ? AND end > ?',
  'ORDER BY start ASC',
].join('\n');

const pageWindowReads = `async (sql, ids, from, to, rounds) => {
  const { db } = await window.__kemraAutomation.library();
  const times = [];
  for (let r = 0; r < rounds; r += 1) {
    const started = performance.now();
    await db.query(sql, [...ids, to, from]);
    times.push(performance.now() - started);
  }
  return times;
}`;

function processTreePss(binaryPath) {
  // /proc names the executable by its resolved path; the binary may be given relative.
  const exe = realpathSync(binaryPath);
  const parents = new Map();
  const roots = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      if (readlinkSync(`/proc/${name}/exe`) === exe) roots.push(Number(name));
    } catch {
      // gone or not ours
    }
  }
  const tree = new Set(roots);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!tree.has(pid) && tree.has(parent)) {
        tree.add(pid);
        grew = true;
      }
    }
  }
  let kib = 0;
  for (const pid of tree) {
    try {
      kib += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // ended meanwhile
    }
  }
  return kib / 1024;
}

// From choosing the category until its first rows (and, with a guide, their blocks) are drawn.
const firstPaint = `async (category, firstName, withBlocks) => {
  const started = performance.now();
  window.__kemraAutomation.appRoot.selectCategory(category);
  for (;;) {
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const rows = document.querySelectorAll('.guide-channel-row');
    const first = rows[0]?.querySelector('.guide-channel-label')?.textContent;
    const blocks = document.querySelectorAll('.guide-channel-row .program-block:not(.empty)');
    if (rows.length > 5 && first === firstName && (!withBlocks || blocks.length > 0)) return performance.now() - started;
    if (performance.now() - started > 30000) return -1;
  }
}`;

const now = Date.now();
const app = await startOnBigLibrary(binary, { channels: CHANNELS, guided: GUIDED_CHANNELS, perChannel: PER_CHANNEL, now });
try {
  const file = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db');

  const ids = Array.from({ length: 66 }, (_, i) => `b_${5000 + i}`);
  const hour = Math.floor(now / H) * H;
  const from = new Date(hour - 2 * H).toISOString();
  const to = new Date(hour + 9 * H).toISOString();
  const sql = WINDOW_SQL(ids.length);
  for (const shift of [0, 2]) {
    await app.execute(`async (shift) => {
      const { db } = await window.__kemraAutomation.library();
      await db.execute("UPDATE sourcesMeta SET epg_timeshift_hours = ? WHERE source_id = 'b'", [shift]);
      await db.checkpoint('TRUNCATE');
    }`, shift);
    const page = await app.execute(pageWindowReads, sql, ids, from, to, ROUNDS);
    const cli = cliWindowReads(file, sql, [...ids, to, from], ROUNDS);
    console.log(`window read, 66 channels, shift ${shift} h: page median ${quantile(page, 0.5).toFixed(1)} ms, ` +
      `p95 ${quantile(page, 0.95).toFixed(1)} ms; sqlite3 median ${quantile(cli, 0.5).toFixed(1)} ms, ` +
      `p95 ${quantile(cli, 0.95).toFixed(1)} ms (targets: median <= 25 ms, p95 <= 50 ms)`);
  }
  await app.execute(async () => {
    const { db } = await window.__kemraAutomation.library();
    await db.execute("UPDATE sourcesMeta SET epg_timeshift_hours = 0 WHERE source_id = 'b'");
  });

  await app.pressKey('g');
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.guide-panel.visible'))), { what: 'the guide' });
  for (const [category, target, firstName, withBlocks] of [['mid', 500, 'Channel 010001', false], ['big', 1500, 'Channel 000001', true]]) {
    // Another category first, so the chosen one is read afresh.
    await app.execute(`async () => window.__kemraAutomation.appRoot.selectCategory('c0')`);
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.guide-channel-row').length > 0), {
      what: 'a category', timeoutMs: 60_000,
    }).catch(async (error) => {
      const shown = await app.execute(async () => document.querySelector('.guide-panel')?.innerText.slice(0, 400) ?? 'no guide');
      throw new Error(`${error.message}; the guide shows: ${shown}`);
    });
    const ms = await app.execute(firstPaint, category, firstName, withBlocks);
    const size = category === 'big' ? '10,000' : '2,000';
    console.log(`first paint of a ${size}-channel category: ${ms.toFixed(0)} ms (target: at most ${target} ms)`);
  }
  console.log(`process tree PSS: ${processTreePss(binary).toFixed(0)} MiB (target: below 450 MiB)`);
  console.log('steady scroll frame intervals: not measured by this benchmark yet');
} finally {
  await app.close();
}
