// The Movies and Series pages in the real program on a big library
// (vodLibrary.mjs: 50,000 movies of 2 sources in 40 categories, 10,000
// series), on a private Xvfb whose framebuffer is read in place:
// - the list statements the pages run (All Movies, a category, a three-word
//   search, All Series), through the page, beside the sqlite3 tool printing
//   the same statement with the same values on the same file as JSON;
// - the first paint of the grid after All Movies is picked and after a
//   search fires, watched on the framebuffer, beside a floor: the sqlite3
//   time of the statement plus a bare WebKitGTK page (minimal_webview)
//   painting the same visible DOM and styles, watched the same way;
// - a steady scroll through 300 rows of All Movies, a row a frame, beside
//   the bare page scrolling the same DOM and, as the grid does, taking the
//   top row out and putting a copy of a drawn row in below at each step (no
//   framework), so both paint the same cards: the frame intervals (or, when
//   the display gives no steady frames, the work per step);
// - the web process's PSS growth when All Movies opens, beside the size of
//   the rows' JSON text.
import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { closeSync, mkdtempSync, openSync, readSync, rmSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { freshHome, removeHome, start, stopTree } from '../../tests/e2e/processes.mjs';
import { quantile } from '../guide/bigLibrary.mjs';
import { minimalWebview, processTreePss, serialisePage } from '../guide/memory.mjs';
import { MOVIES, SEARCH_WORDS, SERIES, startOnVodLibrary } from './vodLibrary.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const WIDTH = 1920;
const HEIGHT = 1080;
const READ_ROUNDS = 10;
const READ_BLOCK = 5;
const PAINT_ROUNDS = 7;
const SCROLL_ROWS = 300;
const SCROLL_CHUNK = 50;
const IDLE_FRAMES = 60;
// The page's search waits this long after the last key (SEARCH_DEBOUNCE_MS of the browser's hooks).
const SEARCH_DEBOUNCE_MS = 300;
// The framebuffer is sampled every STEP pixels; a paint counts once this share of the samples
// that differ between the state before and the settled state after show the settled state.
const STEP = 8;
const PAINTED_SHARE = 0.95;
const PAINT_LIMIT_MS = 20_000;

const ms = (value) => `${value.toFixed(1)} ms`;
const load = () => `load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;
const ratio = (value, floor) => (value / floor).toFixed(2);
const work = mkdtempSync(join(tmpdir(), 'kemra-vod-bench-'));

async function startXvfb() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${WIDTH}x${HEIGHT}x24`, '-fbdir', work, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    server.on('exit', () => reject(new Error('Xvfb ended')));
  });
  return { server, display };
}

// The framebuffer file is an XWD image Xvfb keeps current: every STEP-th row
// is read in place and every STEP-th pixel of it kept.
function framebuffer() {
  const fd = openSync(join(work, 'Xvfb_screen0'), 'r');
  const header = Buffer.alloc(100);
  readSync(fd, header, 0, 100, 0);
  const headerSize = header.readUInt32BE(0);
  const bytesPerPixel = header.readUInt32BE(44) / 8;
  const bytesPerLine = header.readUInt32BE(48);
  const colours = header.readUInt32BE(76);
  const begin = headerSize + colours * 12;
  const line = Buffer.alloc(bytesPerLine);
  const columns = Math.floor(WIDTH / STEP);
  const rows = Math.floor(HEIGHT / STEP);
  return {
    snapshot() {
      const out = new Uint32Array(columns * rows);
      for (let r = 0; r < rows; r += 1) {
        readSync(fd, line, 0, bytesPerLine, begin + r * STEP * bytesPerLine);
        for (let c = 0; c < columns; c += 1) out[r * columns + c] = line.readUInt32LE(c * STEP * bytesPerPixel) & 0xffffff;
      }
      return out;
    },
    close: () => closeSync(fd),
  };
}

const SAMPLE_COLUMNS = Math.floor(WIDTH / STEP);
const SAMPLE_ROWS = Math.floor(HEIGHT / STEP);

/** The samples inside the rectangles ({left, top, right, bottom} of the screen, the window being at its origin). */
function samplesIn(rects) {
  const inside = new Set();
  for (const rect of rects) {
    for (let r = Math.ceil(rect.top / STEP); r * STEP < rect.bottom && r < SAMPLE_ROWS; r += 1) {
      for (let c = Math.ceil(rect.left / STEP); c * STEP < rect.right && c < SAMPLE_COLUMNS; c += 1) inside.add(r * SAMPLE_COLUMNS + c);
    }
  }
  return [...inside];
}

// Of the samples `among`, those that differ between two pictures; and how many of them a third shows as the second does.
const differing = (before, after, among) => among.filter((i) => before[i] !== after[i]);
const shareShown = (picture, target, indices) => (indices.length === 0 ? 1
  : indices.filter((i) => picture[i] === target[i]).length / indices.length);

/**
 * Time from `trigger()` being called until the framebuffer shows `target`
 * on the samples of the cards (`among`) where it differs from `before`,
 * polled as fast as the loop turns; null past the limit.
 */
async function timeToPaint(fb, before, target, among, trigger) {
  const indices = differing(before, target, among);
  const began = performance.now();
  const fired = trigger();
  let seen = null;
  while (performance.now() - began < PAINT_LIMIT_MS) {
    if (shareShown(fb.snapshot(), target, indices) >= PAINTED_SHARE) {
      seen = performance.now() - began;
      break;
    }
    await sleep(1);
  }
  await fired;
  return { ms: seen, samples: indices.length };
}

/** Waits until the framebuffer stops changing (the same picture six polls running, 50 ms apart); answers it. */
async function settledPicture(fb, limitMs = 15_000) {
  const began = performance.now();
  let last = fb.snapshot();
  let same = 0;
  while (same < 6 && performance.now() - began < limitMs) {
    await sleep(50);
    const next = fb.snapshot();
    same = next.every((value, i) => value === last[i]) ? same + 1 : 0;
    last = next;
  }
  return last;
}

/**
 * The picture a change settles on: first the framebuffer has to differ from
 * `before` on the samples `among` (the paint may trail the DOM by a while),
 * then it has to stop changing.
 */
async function changedPicture(fb, before, among, what, limitMs = 30_000) {
  const began = performance.now();
  while (differing(before, fb.snapshot(), among).length === 0) {
    if (performance.now() - began > limitMs) throw new Error(`the screen did not change for ${what}`);
    await sleep(5);
  }
  return settledPicture(fb);
}

// ---------------------------------------------------------------- the statements

function literal(value) {
  if (value === null || value === undefined) return 'NULL';
  return typeof value === 'number' ? String(value) : `'${String(value).replaceAll("'", "''")}'`;
}
const withValues = (sql, values) => {
  let next = 0;
  return sql.replace(/\?/g, () => literal(values[next++]));
};

/** sqlite3 printing the statement as JSON `rounds` times: its timer's times in ms, and the JSON text of one run. */
function cliJson(file, statement, rounds) {
  const text = withValues(statement.sql, statement.params);
  const script = ['.timer on', ...Array.from({ length: rounds }, () => `${text};`)].join('\n');
  const run = spawnSync('sqlite3', ['-batch', '-readonly', '-json', file], { input: script, encoding: 'utf8', maxBuffer: 1 << 30 });
  if (run.status !== 0) throw new Error(`sqlite3 failed: ${run.stderr}`);
  const times = [...run.stdout.matchAll(/^Run Time: real ([\d.]+)/gm)].map((m) => Number(m[1]) * 1000);
  const json = run.stdout.split(/^Run Time: real .*$/m)[0].trim();
  return { times, json };
}

// The page's library reads are recorded: every list statement of a browse grid, with its values.
const recordLists = `async () => {
  const { db } = await window.__kemraAutomation.library();
  if (!window.__vodBench) {
    const original = db.query.bind(db);
    window.__vodBench = { statements: [], original };
    db.query = (sql, params) => {
      if (/^SELECT r\\.\\* FROM vod(Movies|Series) r WHERE/.test(sql)) window.__vodBench.statements.push({ sql, params: params ?? [] });
      return original(sql, params);
    };
  }
  window.__vodBench.statements = [];
  return true;
}`;
const recorded = `async () => window.__vodBench.statements`;
// The statement run through the page's library `rounds` times: the times and
// the row count; and, to see where a gap comes from, the same command on the
// bare bridge: until its JSON text is in the page, and that text's parse.
const pageReads = `async (statement, rounds) => {
  const times = [];
  const bridge = [];
  const parse = [];
  let rows = 0;
  for (let r = 0; r < rounds; r += 1) {
    const started = performance.now();
    const answer = await window.__vodBench.original(statement.sql, statement.params);
    times.push(performance.now() - started);
    rows = answer.length;
  }
  const message = JSON.stringify({ cmd: 'plugin:sql|select', args: { db: 'sqlite:kemra.db', query: statement.sql, values: statement.params } });
  for (let r = 0; r < rounds; r += 1) {
    const started = performance.now();
    const text = await window.webkit.messageHandlers.kemra.postMessage(message);
    const arrived = performance.now();
    JSON.parse(text);
    bridge.push(arrived - started);
    parse.push(performance.now() - arrived);
  }
  return { times, rows, bridge, parse };
}`;

const setUi = `async (changes) => {
  const { useUIStore } = await window.__kemraAutomation.ui();
  const store = useUIStore.getState();
  for (const [name, value] of changes) store[name](value);
  return true;
}`;
const cardCount = `async () => document.querySelectorAll('.vod-page__main .media-card').length`;
// The count beside the grid's heading, as a number.
const gridCount = `async () => Number((document.querySelector('.vod-browse__count')?.textContent ?? '').replace(/[^0-9]/g, '') || -1)`;
const showsCount = (app, count, what) => app.waitFor(async () => (await app.execute(gridCount)) === count, { what, timeoutMs: 60_000 });

/**
 * The UI store changed as a user's choice does; answers the first list
 * statement `wanted(statement)` then recorded, once the grid it fills is
 * drawn and the screen has settled, so no work of the page's own runs beside
 * the timed reads.
 */
async function listStatement(app, fb, what, changes, wanted) {
  await app.execute(recordLists);
  await app.execute(setUi, changes);
  const statement = await app.waitFor(async () => (await app.execute(recorded)).find(wanted), { what: `the statement of ${what}`, timeoutMs: 60_000 });
  await app.waitFor(async () => (await app.execute(cardCount)) > 0, { what: `the grid of ${what}`, timeoutMs: 60_000 });
  await settledPicture(fb);
  return statement;
}

async function readsBeside(app, file, what, statement) {
  const page = [];
  const cli = [];
  const bridge = [];
  const parse = [];
  let rows = 0;
  let json = '';
  for (let done = 0; done < READ_ROUNDS; done += READ_BLOCK) {
    const part = await app.execute(pageReads, statement, READ_BLOCK);
    page.push(...part.times);
    bridge.push(...part.bridge);
    parse.push(...part.parse);
    rows = part.rows;
    const direct = cliJson(file, statement, READ_BLOCK);
    cli.push(...direct.times);
    json = direct.json;
  }
  const cliRows = json === '' ? 0 : JSON.parse(json).length;
  if (cliRows !== rows) throw new Error(`${what}: the page read ${rows} rows, sqlite3 ${cliRows}`);
  const value = quantile(page, 0.5);
  const floor = quantile(cli, 0.5);
  console.log(`list statement, ${what} (${rows} rows, ${(json.length / 1e6).toFixed(1)} MB of JSON): page median ${ms(value)}, ` +
    `sqlite3 -json median ${ms(floor)} (floor), ratio ${ratio(value, floor)} (goal: ratio <= 1.5); the bare bridge's JSON text ` +
    `in the page ${ms(quantile(bridge, 0.5))}, its parse ${ms(quantile(parse, 0.5))}; ${load()}`);
  return { floor, json: json.length, rows };
}

// ---------------------------------------------------------------- the bare page

// A step's work runs until a message posted after the scroll arrives: the
// list's re-render, which its scroll listener schedules the same way, comes
// before it; then the layout is forced.
const TICK = '() => new Promise((resolve) => { const channel = new MessageChannel(); ' +
  'channel.port1.onmessage = () => resolve(); channel.port2.postMessage(0); })';

// The bare page's part, added to the serialised page: the main area's
// children are taken out, and for each round the page asks the loopback
// server for its cue, puts fresh copies back and reports; for the scroll it
// steps the grid's scroller as the program's was stepped and reports the frame
// intervals and the work per step.
const bareScript = (base) => `
window.addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(async () => {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const tick = ${TICK};
  const main = document.querySelector('.vod-page__main');
  const kept = [...main.children].map((node) => node.cloneNode(true));
  const ask = (path) => fetch(${JSON.stringify(base)} + path).then((answer) => answer.json());
  for (;;) {
    const cue = await ask('/cue');
    if (cue.kind === 'hide') main.replaceChildren();
    else if (cue.kind === 'show') main.replaceChildren(...kept.map((node) => node.cloneNode(true)));
    else if (cue.kind === 'scroll') {
      // As the program's grid does it, without a framework: at each step the
      // top row goes and a fresh copy of a drawn row comes in below the last,
      // so the same rows are drawn and the same cards painted.
      const scroller = document.querySelector('.vod-grid-scroller');
      const grid = scroller.firstElementChild;
      const drawn = [...grid.querySelectorAll('.vod-grid__row')];
      const top = (row) => new DOMMatrixReadOnly(getComputedStyle(row).transform).m42;
      let next = drawn.length > 0 ? top(drawn[drawn.length - 1]) + cue.perStep : 0;
      const frames = [];
      const work = [];
      let last = await frame();
      for (let i = 0; i < cue.frames; i += 1) {
        if (cue.perStep > 0) {
          const started = performance.now();
          scroller.scrollTop = (i + 1) * cue.perStep;
          scroller.dispatchEvent(new Event('scroll'));
          const row = drawn[i % drawn.length].cloneNode(true);
          row.style.transform = 'translateY(' + next + 'px)';
          next += cue.perStep;
          grid.firstElementChild.remove();
          grid.append(row);
          await tick();
          void grid.offsetHeight;
          work.push(performance.now() - started);
        }
        const at = await frame();
        frames.push(at - last);
        last = at;
      }
      scroller.scrollTop = 0;
      await fetch(${JSON.stringify(base)} + '/report', { method: 'POST', body: JSON.stringify({ frames, work }) });
      continue;
    }
    await frame();
    await fetch(${JSON.stringify(base)} + '/report', { method: 'POST', body: '{}' });
  }
})));
`;

/** The serialised page in minimal_webview on the display, driven through cues: answers { cue(kind, extra), close() }. */
async function bareViewer(viewer, display, page) {
  const { home, env: xdg } = freshHome();
  const output = [];
  let waiting = null;
  const queue = [];
  let reported = null;
  const reports = [];
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (url.pathname === '/page.html') {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(html);
    } else if (url.pathname === '/cue') {
      waiting = response;
      if (queue.length) queue.shift()();
    } else if (url.pathname === '/report') {
      let body = '';
      request.on('data', (chunk) => { body += chunk; });
      request.on('end', () => {
        response.writeHead(204).end();
        reports.push(JSON.parse(body || '{}'));
        reported?.();
      });
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  const html = page.html.replace(/<\/body>(?![\s\S]*<\/body>)/, `<script>${bareScript(base)}</script></body>`);
  const child = start(viewer, [`--size=${page.width}x${page.height}`, '--document-viewer', `${base}/page.html`],
    { ...process.env, ...xdg, DISPLAY: display, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11' }, output);
  // Sends a cue when the page asks for one; resolves when the page has reported on it.
  const cue = (kind, extra = {}) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the bare page did not report on "${kind}": ${output.join('').slice(-300)}`)), 60_000);
    const send = () => {
      const answer = waiting;
      waiting = null;
      reported = () => {
        clearTimeout(timer);
        reported = null;
        resolve(reports.at(-1));
      };
      answer.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ kind, ...extra }));
    };
    if (waiting) send();
    else queue.push(send);
  });
  return {
    cue,
    async close() {
      await stopTree(child);
      server.close();
      removeHome(home);
    },
  };
}

// ---------------------------------------------------------------- the program's side

// With `firstId`, the page notes how long after the click or the typing the
// grid's first card became that one (window.__vodDom, ms): the DOM's side of
// the paint, to read the framebuffer's figure against.
const WATCH_FIRST_CARD = `(firstId) => {
  const started = performance.now();
  window.__vodDom = null;
  if (!firstId) return;
  const main = document.querySelector('.vod-page__main');
  const observer = new MutationObserver(() => {
    if (document.querySelector('.vod-page__main .media-card')?.getAttribute('data-id') !== firstId) return;
    window.__vodDom = performance.now() - started;
    observer.disconnect();
  });
  observer.observe(main, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-id'] });
}`;
const clickEntry = `async (label, firstId) => {
  (${WATCH_FIRST_CARD})(firstId);
  const entry = [...document.querySelectorAll('.vod-sidebar__entry')].find((node) => node.textContent.trim() === label);
  entry.click();
  return true;
}`;
const typeSearch = `async (text, firstId) => {
  (${WATCH_FIRST_CARD})(firstId);
  const field = document.querySelector('.vod-sidebar__search input');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, text);
  field.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
}`;
const domTime = `async () => window.__vodDom`;
// The grid's first card and the rectangles of its cards on screen (the window's origin added).
const cardLayout = `async () => {
  const cards = [...document.querySelectorAll('.vod-page__main .media-card')];
  const rects = cards.map((card) => card.getBoundingClientRect())
    .filter((rect) => rect.bottom > 0 && rect.top < window.innerHeight && rect.right > 0 && rect.left < window.innerWidth)
    .map((rect) => ({
      left: rect.left + window.screenX, top: rect.top + window.screenY,
      right: Math.min(rect.right, window.innerWidth) + window.screenX, bottom: Math.min(rect.bottom, window.innerHeight) + window.screenY,
    }));
  return { firstId: cards[0]?.getAttribute('data-id') ?? null, rects };
}`;
const webProcess = () => processTreePss(binary).parts.find((part) => part.name.startsWith('WebKitWebProces'));

/** The web process's PSS once it stops growing (two readings a second apart within 1 MiB), in MiB. */
async function steadyPss(limitMs = 20_000) {
  const began = Date.now();
  let last = webProcess()?.mib ?? 0;
  let steady = 0;
  while (steady < 2 && Date.now() - began < limitMs) {
    await sleep(1_000);
    const next = webProcess()?.mib ?? 0;
    steady = Math.abs(next - last) < 1 ? steady + 1 : 0;
    last = next;
  }
  return last;
}

// Frame intervals of the grid's scroller stepped once a frame (perStep 0: idle), with each step's work.
const scrollFrames = `async (count, firstStep, perStep) => {
  const frame = () => new Promise((resolve) => {
    const timer = setTimeout(() => { cancelAnimationFrame(id); resolve(performance.now()); }, 1000);
    const id = requestAnimationFrame((at) => { clearTimeout(timer); resolve(at); });
  });
  const tick = ${TICK};
  const scroller = document.querySelector('.vod-grid-scroller');
  const frames = [];
  const work = [];
  let last = await frame();
  for (let i = 0; i < count; i += 1) {
    if (perStep > 0) {
      const started = performance.now();
      scroller.scrollTop = (firstStep + i + 1) * perStep;
      scroller.dispatchEvent(new Event('scroll'));
      await tick();
      void scroller.firstElementChild.offsetHeight;
      work.push(performance.now() - started);
    }
    const at = await frame();
    frames.push(at - last);
    last = at;
  }
  return { frames, work };
}`;
const gridRowHeight = `async () => {
  const scroller = document.querySelector('.vod-grid-scroller');
  scroller.scrollTop = 0;
  await new Promise((resolve) => requestAnimationFrame(resolve));
  const rows = [...document.querySelectorAll('.vod-grid__row')].map((row) => new DOMMatrixReadOnly(getComputedStyle(row).transform).m42);
  const step = rows.length > 1 ? rows[1] - rows[0] : 300;
  return { step, height: scroller.scrollHeight, view: scroller.clientHeight };
}`;

async function scrollPage(app) {
  const idle = (await app.execute(scrollFrames, IDLE_FRAMES, 0, 0)).frames;
  const extent = await app.execute(gridRowHeight);
  if (extent.height - extent.view < SCROLL_ROWS * extent.step) throw new Error(`the grid is ${Math.round(extent.height / extent.step)} rows high`);
  const frames = [];
  const steps = [];
  for (let step = 0; step < SCROLL_ROWS; step += SCROLL_CHUNK) {
    const part = await app.execute(scrollFrames, SCROLL_CHUNK, step, extent.step);
    frames.push(...part.frames);
    steps.push(...part.work);
  }
  await app.execute(`async () => { document.querySelector('.vod-grid-scroller').scrollTop = 0; return true; }`);
  return { idle, frames, work: steps, perStep: extent.step };
}

// ---------------------------------------------------------------- the run

const viewer = minimalWebview(binary);
console.log(`-- started at ${load()}`);
const { server: xvfb, display } = await startXvfb();
const figures = {};
const pages = {};
let fb = null;
try {
  const app = await startOnVodLibrary(binary, { env: { DISPLAY: display } });
  try {
    fb = framebuffer();
    const file = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar.visible'))), { what: 'the title bar' });
    await app.execute(async () => window.__kemraAutomation.appRoot.showView('movies'));
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.vod-page--movie .vod-sidebar__source'))), {
      what: 'the Movies page', timeoutMs: 60_000,
    });
    // The sidebar's drag hint goes away by itself after a while: it is dismissed first, so it does not change the screen later.
    await app.execute(async () => {
      document.querySelector('.vod-sidebar__hint button')?.click();
      return true;
    });
    await settledPicture(fb);

    // The web process before and after All Movies first opens.
    const pssBefore = await steadyPss();
    await app.execute(recordLists);
    await app.execute(clickEntry, 'All Movies', null);
    await app.waitFor(async () => (await app.execute(cardCount)) > 0, { what: 'the All Movies grid', timeoutMs: 60_000 });
    const pssAfter = await steadyPss();
    const allMovies = (await app.execute(recorded)).at(-1);
    await settledPicture(fb);
    pages.allMovies = await app.execute(serialisePage);

    // The statements, through the page and in sqlite3.
    const reads = {};
    reads.allMovies = await readsBeside(app, file, 'All Movies', allMovies);
    const category = await listStatement(app, fb, 'a category', [['setMoviesSelectedCategory', 'va_vod_3']],
      (statement) => statement.params.includes('%"va\\_vod\\_3"%'));
    reads.category = await readsBeside(app, file, 'a category', category);
    const search = await listStatement(app, fb, 'a three-word search', [['setMoviesSelectedCategory', 'all'], ['setMoviesSearchQuery', SEARCH_WORDS]],
      (statement) => statement.params.some((value) => String(value).includes('winter')));
    reads.search = await readsBeside(app, file, 'a three-word search', search);
    await app.execute(setUi, [['setMoviesSearchQuery', ''], ['setMoviesSelectedCategory', null]]);
    await app.execute(async () => window.__kemraAutomation.appRoot.showView('series'));
    const series = await listStatement(app, fb, 'All Series', [['setSeriesSelectedCategory', 'all']], (statement) => statement.sql.includes('FROM vodSeries'));
    reads.series = await readsBeside(app, file, 'All Series', series);
    await app.execute(setUi, [['setSeriesSelectedCategory', null]]);
    await app.execute(async () => window.__kemraAutomation.appRoot.showView('movies'));
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.vod-page--movie .vod-page__home'))), { what: 'Movies home' });

    const growth = pssAfter - pssBefore;
    const jsonMib = reads.allMovies.json / (1024 * 1024);
    console.log(`web process PSS when All Movies opens (${MOVIES} movies): ${pssBefore.toFixed(0)} MiB before, ${pssAfter.toFixed(0)} MiB after, ` +
      `growth ${growth.toFixed(1)} MiB beside the rows' JSON text ${jsonMib.toFixed(1)} MiB (floor), ratio ${ratio(growth, jsonMib)} ` +
      '(goal: ratio <= 3)');

    // First paint after All Movies: from Home, rounds of the click; the
    // picture to wait for is the one a first round settles on, on the
    // samples inside its cards.
    const homePicture = await settledPicture(fb);
    await app.execute(clickEntry, 'All Movies', null);
    await app.waitFor(async () => (await app.execute(cardCount)) > 0, { what: 'the All Movies grid' });
    const allMoviesCards = await app.execute(cardLayout);
    const allMoviesSamples = samplesIn(allMoviesCards.rects);
    const allMoviesPicture = await changedPicture(fb, homePicture, allMoviesSamples, 'All Movies');
    await app.execute(clickEntry, 'Home', null);
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.vod-page--movie .vod-page__home'))), { what: 'Movies home' });
    const movieTimes = [];
    const movieDom = [];
    let movieSamples = 0;
    for (let r = 0; r < PAINT_ROUNDS; r += 1) {
      await settledPicture(fb);
      const before = fb.snapshot();
      const painted = await timeToPaint(fb, before, allMoviesPicture, allMoviesSamples,
        () => app.execute(clickEntry, 'All Movies', allMoviesCards.firstId));
      movieSamples = painted.samples;
      if (painted.ms !== null) movieTimes.push(painted.ms);
      await app.waitFor(async () => (await app.execute(domTime)) !== null, { what: 'the first card' });
      movieDom.push(await app.execute(domTime));
      await settledPicture(fb);
      await app.execute(clickEntry, 'Home', null);
      await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.vod-page--movie .vod-page__home'))), { what: 'Movies home' });
    }
    figures.movies = { times: movieTimes, dom: movieDom, samples: movieSamples };

    // First paint after a search fires: from the All Movies grid, the words set at once.
    await app.execute(clickEntry, 'All Movies', null);
    await app.waitFor(async () => (await app.execute(cardCount)) > 0, { what: 'the All Movies grid' });
    const gridPicture = await settledPicture(fb);
    await app.execute(typeSearch, SEARCH_WORDS, null);
    await showsCount(app, reads.search.rows, 'the search results');
    const searchCards = await app.execute(cardLayout);
    const searchSamples = samplesIn(searchCards.rects);
    const searchPicture = await changedPicture(fb, gridPicture, searchSamples, 'the search');
    pages.search = await app.execute(serialisePage);
    const searchTimes = [];
    const searchDom = [];
    let searchChanged = 0;
    for (let r = 0; r < PAINT_ROUNDS; r += 1) {
      await app.execute(typeSearch, '', null);
      await showsCount(app, MOVIES, 'All Movies again');
      await settledPicture(fb);
      const before = fb.snapshot();
      const painted = await timeToPaint(fb, before, searchPicture, searchSamples,
        () => app.execute(typeSearch, SEARCH_WORDS, searchCards.firstId));
      searchChanged = painted.samples;
      if (painted.ms !== null) searchTimes.push(painted.ms - SEARCH_DEBOUNCE_MS);
      await app.waitFor(async () => (await app.execute(domTime)) !== null, { what: 'the first result' });
      searchDom.push((await app.execute(domTime)) - SEARCH_DEBOUNCE_MS);
    }
    figures.search = { times: searchTimes, dom: searchDom, samples: searchChanged };
    figures.samples = { movies: allMoviesSamples, search: searchSamples };
    await app.execute(typeSearch, '', null);
    await showsCount(app, MOVIES, 'All Movies again');
    await settledPicture(fb);

    figures.scroll = await scrollPage(app);
    figures.reads = reads;
    console.log(`measured the program until ${load()}`);
  } finally {
    await app.close();
  }

  // The bare page on the same display, alone as the program was.
  const barePaint = async (page, samples) => {
    const bare = await bareViewer(viewer, display, page);
    try {
      await bare.cue('hide');
      const hidden = await settledPicture(fb);
      await bare.cue('show');
      const target = await changedPicture(fb, hidden, samples, 'the bare page');
      const times = [];
      for (let r = 0; r < PAINT_ROUNDS; r += 1) {
        await bare.cue('hide');
        const before = await settledPicture(fb);
        const painted = await timeToPaint(fb, before, target, samples, () => bare.cue('show'));
        if (painted.ms !== null) times.push(painted.ms);
      }
      return { bare, times };
    } catch (error) {
      await bare.close();
      throw error;
    }
  };
  const moviesBare = await barePaint(pages.allMovies, figures.samples.movies);
  let bareScroll;
  try {
    await moviesBare.bare.cue('show');
    const idle = await moviesBare.bare.cue('scroll', { frames: IDLE_FRAMES, perStep: 0 });
    const moving = await moviesBare.bare.cue('scroll', { frames: SCROLL_ROWS, perStep: figures.scroll.perStep });
    bareScroll = { idle: idle.frames, frames: moving.frames, work: moving.work };
  } finally {
    await moviesBare.bare.close();
  }
  const searchBare = await barePaint(pages.search, figures.samples.search);
  await searchBare.bare.close();

  const paintLine = (what, measured, bareTimes, sqlFloor) => {
    const { times, dom, samples } = measured;
    if (times.length === 0 || bareTimes.length === 0) {
      console.log(`first paint after ${what}: not seen (${times.length} program rounds, ${bareTimes.length} bare rounds)`);
      return;
    }
    const value = quantile(times, 0.5);
    const bare = quantile(bareTimes, 0.5);
    const floor = sqlFloor + bare;
    console.log(`first paint after ${what} (framebuffer, ${samples} samples in the cards): program median ${ms(value)} of ` +
      `${times.length} (the first card in the DOM at ${ms(quantile(dom, 0.5))}); floor ${ms(floor)} = sqlite3 ${ms(sqlFloor)} + ` +
      `bare page painting the same DOM ${ms(bare)}; ratio ${ratio(value, floor)} (goal: ratio <= 1.5)`);
  };
  paintLine('All Movies', figures.movies, moviesBare.times, figures.reads.allMovies.floor);
  paintLine(`the search "${SEARCH_WORDS}" fired (${SEARCH_DEBOUNCE_MS} ms after the words)`, figures.search, searchBare.times,
    figures.reads.search.floor);

  const scroll = figures.scroll;
  const steadyFrames = (list) => quantile(list, 0.5) <= 20 && quantile(list, 0.95) <= 2 * quantile(list, 0.5);
  const frameLine = `frames median ${ms(quantile(scroll.frames, 0.5))}, p95 ${ms(quantile(scroll.frames, 0.95))}; bare page ` +
    `median ${ms(quantile(bareScroll.frames, 0.5))}, p95 ${ms(quantile(bareScroll.frames, 0.95))}`;
  if (steadyFrames(scroll.idle) && steadyFrames(bareScroll.idle)) {
    console.log(`steady scroll through ${SCROLL_ROWS} rows of All Movies, a row a frame: ${frameLine}; ratio median ` +
      `${ratio(quantile(scroll.frames, 0.5), quantile(bareScroll.frames, 0.5))} (goal <= 1.2), p95 ` +
      `${ratio(quantile(scroll.frames, 0.95), quantile(bareScroll.frames, 0.95))} (goal <= 1.5); work per step median ` +
      `${ms(quantile(scroll.work, 0.5))} (bare page ${ms(quantile(bareScroll.work, 0.5))})`);
  } else {
    console.log(`steady scroll through ${SCROLL_ROWS} rows of All Movies, a row a frame: this display gives no steady frames (idle program median ` +
      `${ms(quantile(scroll.idle, 0.5))}, p95 ${ms(quantile(scroll.idle, 0.95))}; idle bare page median ` +
      `${ms(quantile(bareScroll.idle, 0.5))}, p95 ${ms(quantile(bareScroll.idle, 0.95))}), so the work per step stands for them: ` +
      `median ${ms(quantile(scroll.work, 0.5))}, p95 ${ms(quantile(scroll.work, 0.95))}; bare page median ` +
      `${ms(quantile(bareScroll.work, 0.5))}, p95 ${ms(quantile(bareScroll.work, 0.95))}; ratio median ` +
      `${ratio(quantile(scroll.work, 0.5), quantile(bareScroll.work, 0.5))} (goal <= 1.2), p95 ` +
      `${ratio(quantile(scroll.work, 0.95), quantile(bareScroll.work, 0.95))} (goal <= 1.5); ${frameLine}`);
  }
  console.log(`-- ended at ${load()} (${SERIES} series in the library too)`);
} finally {
  fb?.close();
  xvfb.kill('SIGTERM');
  await sleep(200);
  rmSync(work, { recursive: true, force: true });
}
