// The TV guide in the real program on a library of 100,000 channels (one
// category of 10,000, one of 2,000, the rest in categories of 2,000) and
// 500,000 programmes over 14 days, then on one of 2,000 channels and 242,000
// programmes (one category):
// - the window read of the visible rows +- 15 (66 channels, -2 h..+9 h), with
//   no time shift and with a 2 h source shift, beside the same statement in
//   the sqlite3 tool on the file;
// - first paint of the guide after a category is chosen (list, window, render);
// - a steady scroll through 1,000 rows of the largest category: frame intervals
//   beside the idle page's, the page's work per scroll step, and how long the
//   visible rows take to fill after it stops;
// - the PSS of the process tree afterwards, per process, beside a bare
//   WebKitGTK page showing the guide's final DOM (memory.mjs).
import { join } from 'node:path';
import { availableParallelism, loadavg } from 'node:os';
import { cliWindowReads, quantile, startOnBigLibrary } from './bigLibrary.mjs';
import { barePagePss, describePss, minimalWebview, processTreePss, processTreePssWithKinds, serialisePage } from './memory.mjs';
import { steadyScroll as scrollSteps } from './scrollSteps.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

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

// A steady scroll of 1,000 rows over 300 frames (scrollSteps.mjs), then the
// time until every row in view shows its programmes.
const SCROLL_ROWS = 1_000;
const SCROLL_FRAMES = 300;
const steadyScroll = (app) => scrollSteps(app, {
  area: '.guide-grid-body', rowSelector: '.guide-channel-row', fallbackHeight: 57, rows: SCROLL_ROWS,
  what: 'the guide', fill: '.program-block:not(.empty)', frames: SCROLL_FRAMES,
});

// Figures taken on a machine busy with other work say little; the load is printed beside them.
const load = () => `load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;

const LIBRARIES = {
  // The read, paint and scroll figures' library.
  100000: {
    title: '100,000 channels, 500,000 programmes',
    channels: 100_000, guided: 10_000, perChannel: 50,
    windowIds: Array.from({ length: 66 }, (_, i) => `b_${5000 + i}`),
    // Category, target, first row, whether the first paint waits for blocks; the last one is scrolled.
    paints: [['mid', 500, 'Channel 010001', false], ['big', 1500, 'Channel 000001', true]],
    before: 'c0',
    pssTarget: 450,
  },
  // A large provider's real size: every channel in one category of 2,000.
  2000: {
    title: '2,000 channels, 242,000 programmes',
    channels: 2_000, guided: 2_000, perChannel: 121,
    windowIds: Array.from({ length: 66 }, (_, i) => `b_${1000 + i}`),
    paints: [['big', 500, 'Channel 000001', true]],
    before: 'none',
    pssTarget: null,
  },
};

async function benchLibrary(library) {
  console.log(`-- ${library.title}; started at ${load()}`);
  const now = Date.now();
  const app = await startOnBigLibrary(binary, { channels: library.channels, guided: library.guided, perChannel: library.perChannel, now });
  let page = null;
  let pss = null;
  try {
    const file = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db');
    const stages = [['after the library was filled', processTreePss(binary)]];

    const ids = library.windowIds;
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
      const reads = await app.execute(pageWindowReads, sql, ids, from, to, ROUNDS);
      const cli = cliWindowReads(file, sql, [...ids, to, from], ROUNDS);
      console.log(`window read, 66 channels, shift ${shift} h: page median ${quantile(reads, 0.5).toFixed(1)} ms, ` +
        `p95 ${quantile(reads, 0.95).toFixed(1)} ms; sqlite3 median ${quantile(cli, 0.5).toFixed(1)} ms, ` +
        `p95 ${quantile(cli, 0.95).toFixed(1)} ms (targets: median <= 25 ms, p95 <= 50 ms)`);
    }
    await app.execute(async () => {
      const { db } = await window.__kemraAutomation.library();
      await db.execute("UPDATE sourcesMeta SET epg_timeshift_hours = 0 WHERE source_id = 'b'");
    });

    await app.pressKey('g');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.guide-panel.visible'))), { what: 'the guide' });
    for (const [category, target, firstName, withBlocks] of library.paints) {
      // Another category first (one with other channels or none), so the chosen one is read afresh.
      await app.execute(`async (other) => window.__kemraAutomation.appRoot.selectCategory(other)`, library.before);
      await app.waitFor(() => app.execute(`async (firstName) => {
        const first = document.querySelector('.guide-channel-row .guide-channel-label')?.textContent;
        return first !== undefined ? first !== firstName : Boolean(document.querySelector('.guide-empty-state'));
      }`, firstName), { what: 'another category', timeoutMs: 60_000 }).catch(async (error) => {
        const shown = await app.execute(async () => document.querySelector('.guide-panel')?.innerText.slice(0, 400) ?? 'no guide');
        throw new Error(`${error.message}; the guide shows: ${shown}`);
      });
      const ms = await app.execute(firstPaint, category, firstName, withBlocks);
      const size = library.channels === 2_000 || category === 'mid' ? '2,000' : '10,000';
      console.log(`first paint of a ${size}-channel category: ${ms.toFixed(0)} ms (target: at most ${target} ms)`);
    }
    stages.push(['after the first paints', processTreePss(binary)]);
    try {
      const scroll = await steadyScroll(app);
      const frames = (list) => `median ${quantile(list, 0.5).toFixed(1)} ms, p95 ${quantile(list, 0.95).toFixed(1)} ms`;
      const idleMedian = quantile(scroll.idle, 0.5);
      if (idleMedian > 20) {
        console.log(`steady scroll: the idle page ticks frames unsteadily under this display (idle ${frames(scroll.idle)}), ` +
          'so frame intervals say little here; the page\'s work per scroll step instead:');
      } else {
        console.log(`steady scroll through ${SCROLL_ROWS} rows: frames ${frames(scroll.frames)}; idle ${frames(scroll.idle)} ` +
          `(targets: median <= ${(1.2 * idleMedian).toFixed(1)} ms, p95 <= 33 ms)`);
      }
      console.log(`work per scroll step (${scroll.work.length} steps of ${(SCROLL_ROWS / SCROLL_FRAMES).toFixed(1)} rows): ${frames(scroll.work)}`);
      console.log(`visible rows filled ${scroll.filledMs.toFixed(0)} ms after the scroll stopped (target: at most 300 ms)`);
    } catch (error) {
      console.log(`steady scroll: not measured (${error?.message ?? error})`);
    }
    console.log(`measured until ${load()}`);
    pss = processTreePssWithKinds(binary);
    console.log(`process tree PSS: ${pss.total.toFixed(0)} MiB${library.pssTarget ? ` (target: below ${library.pssTarget} MiB)` : ''}`);
    for (const [when, earlier] of stages) {
      const parts = earlier.parts.filter((part) => part.mib >= 10).map((part) => `${part.name} ${part.mib.toFixed(0)}`);
      console.log(`  ${when}: ${earlier.total.toFixed(0)} MiB (${parts.join(', ')})`);
    }
    for (const line of describePss(pss)) console.log(line);
    page = await app.execute(serialisePage);
  } finally {
    await app.close();
  }
  // Alone on the machine's shared libraries, as the guide was: a PSS splits shared pages between their users.
  const bare = await barePagePss(viewer, page);
  console.log(`bare page with the guide's final DOM (${page.elements} elements, ${page.images} images, ` +
    `${page.width}x${page.height}): process tree PSS ${bare.total.toFixed(0)} MiB`);
  for (const line of describePss(bare)) console.log(line);
  const largest = (tree) => tree.parts[0]?.mib ?? 0;
  console.log(`guide / bare page: ${(pss.total / bare.total).toFixed(2)}x in all (${pss.total.toFixed(0)} / ${bare.total.toFixed(0)} MiB), ` +
    `largest process ${(largest(pss) / largest(bare)).toFixed(2)}x (${largest(pss).toFixed(0)} / ${largest(bare).toFixed(0)} MiB) ` +
    '(target: at most 1.20x)');
}

// KEMRA_GUIDE_LIBRARY=2000 or =100000 runs one library; both by default.
const chosen = process.env.KEMRA_GUIDE_LIBRARY;
if (chosen && !LIBRARIES[chosen]) {
  console.error(`KEMRA_GUIDE_LIBRARY must be one of ${Object.keys(LIBRARIES).join(', ')}`);
  process.exit(2);
}
const viewer = minimalWebview(binary);
for (const key of chosen ? [chosen] : ['100000', '2000']) await benchLibrary(LIBRARIES[key]);
