// The live-TV category strip in the real program on the guide benchmarks'
// library with the strip's owners on top (bigLibrary.mjs, `owners`: 21
// sources, 5,046 categories, 20 playlists of 2,000 links, 200 folders):
// - the strip's reads at open: every statement its data hook runs when it
//   mounts, through the page, beside the same statements in the sqlite3 tool
//   on the file;
// - one letter typed into the strip's search with the strip open in the
//   guide, until the tree's DOM has settled, beside a bare WebKitGTK page
//   (minimal_webview) putting the same rows back into the same DOM;
// - a steady scroll through 2,000 rows of the tree: the page's work per
//   step beside the idle page's frame interval, and the frame intervals
//   while it scrolls.
import { availableParallelism, loadavg } from 'node:os';
import { join } from 'node:path';
import { armKeystroke, bareRowTimes, keystrokeResult } from './bareRows.mjs';
import { cliStatementSetReads, cliWindowReads, quantile, startOnBigLibrary } from './bigLibrary.mjs';
import { minimalWebview, serialisePage } from './memory.mjs';
import { describeScroll, steadyScroll } from './scrollSteps.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const READ_ROUNDS = 25;
const READ_BLOCK = 5;
const KEY_ROUNDS = 15;
const BARE_SAMPLES = 15;
const BARE_PER_SAMPLE = 20;
// A letter that keeps one category name in eight (the "Kids" ones) and the links showing them.
const LETTER = 'k';
const SCROLL_ROWS = 2_000;
const SCROLL_FRAMES = 300;
const SCROLL_CHUNK = 50;

const STRIP = '.category-strip';
const SEARCH = `${STRIP} .category-search-input`;
const AREA = `${STRIP} .category-strip-scrollable`;

const ms = (value) => `${value.toFixed(1)} ms`;
const load = () => `load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;

// Every statement the strip's data hook runs when it mounts, all at once as
// the hook's reads start together; a first round records them (with their
// values) for the sqlite3 run; with `alone` each statement is timed alone too.
const stripReads = `async (rounds, timeAlone) => {
  const live = await window.__kemraAutomation.live();
  const { loadCategoriesBySource } = await window.__kemraAutomation.epgCategories();
  const { db, createLibraryAccess } = await window.__kemraAutomation.library();
  const { useUIStore } = await window.__kemraAutomation.ui();
  const sources = (await window.storage.getSources()).data;
  const enabled = new Set(sources.filter((source) => source.enabled !== false).map((source) => String(source.id)));
  const sortOrder = useUIStore.getState().categorySortOrder;
  let recorded = null;
  const query = (sql, params) => {
    recorded?.push({ sql, params: params ?? [] });
    return db.query(sql, params);
  };
  const access = createLibraryAccess({ query });
  const open = () => Promise.all([
    loadCategoriesBySource(sources, enabled, sortOrder, query),
    live.loadCustomGroups(query),
    live.loadFavoriteCounts(query),
    live.loadPlaylists(query),
    live.loadLinks(query),
    live.loadFolders(query),
    live.loadIndividualRows(query),
    live.loadCategoryNames(query),
    live.loadOwnerOrder(query),
    access.getWatchlistCount(enabled),
  ]);
  recorded = [];
  const [groups, , , playlists, links, folders] = await open();
  const statements = recorded;
  recorded = null;
  const times = [];
  for (let r = 0; r < rounds; r += 1) {
    const started = performance.now();
    await open();
    times.push(performance.now() - started);
  }
  const alone = statements.map(() => []);
  for (let r = 0; r < (timeAlone ? rounds : 0); r += 1) {
    for (const [i, { sql, params }] of statements.entries()) {
      const started = performance.now();
      await db.query(sql, params);
      alone[i].push(performance.now() - started);
    }
  }
  return {
    times, statements, alone,
    sources: groups.length,
    categories: groups.reduce((sum, group) => sum + group.categories.length, 0),
    playlists: playlists.length, links: links.length, folders: folders.length,
  };
}`;

async function readsAtOpen(app, file) {
  // The page's rounds and the sqlite3 tool's are taken in turns, a few at a
  // time, so a change in the machine's load meets both alike.
  const result = await app.execute(stripReads, READ_BLOCK, true);
  const times = [...result.times];
  const cli = cliStatementSetReads(file, result.statements, READ_BLOCK);
  for (let done = READ_BLOCK; done < READ_ROUNDS; done += READ_BLOCK) {
    times.push(...(await app.execute(stripReads, READ_BLOCK, false)).times);
    cli.push(...cliStatementSetReads(file, result.statements, READ_BLOCK));
  }
  const page = quantile(times, 0.5);
  const floor = quantile(cli, 0.5);
  console.log(`strip reads at open (${result.statements.length} statements; ${result.categories} categories of ` +
    `${result.sources} sources, ${result.playlists} playlists, ${result.links} links, ${result.folders} folders): ` +
    `page median ${ms(page)}, sqlite3 median ${ms(floor)} (floor), ratio ${(page / floor).toFixed(2)} (goal: ratio <= 1.5)`);
  // The page's slowest statements, each alone, so a miss can be traced.
  const each = result.statements.map((statement, i) => ({
    text: statement.sql.replace(/\s+/g, ' ').slice(0, 60),
    page: quantile(result.alone[i], 0.5),
    cli: quantile(cliWindowReads(file, statement.sql, statement.params, READ_BLOCK), 0.5),
  })).sort((a, b) => b.page - a.page).slice(0, 3);
  for (const { text, page: alone, cli: direct } of each) {
    console.log(`  ${text}...: page alone ${ms(alone)}, sqlite3 ${ms(direct)}`);
  }
}

const treeRows = `async (areaSelector) => document.querySelectorAll(areaSelector + ' .sidebar-row').length`;

async function typedLetter(app) {
  const settled = [];
  const frames = [];
  let rows = { before: 0, after: 0 };
  for (let r = 0; r < KEY_ROUNDS; r += 1) {
    const before = await app.execute(treeRows, AREA);
    await app.execute(armKeystroke, AREA, SEARCH);
    await app.type(SEARCH, LETTER);
    const result = await app.execute(keystrokeResult);
    if (!result) throw new Error('the tree did not change after a typed letter');
    settled.push(result.settledMs);
    frames.push(result.frameMs);
    rows = { before, after: await app.execute(treeRows, AREA) };
    if (r === KEY_ROUNDS - 1) break;
    // Back to the whole tree for the next round.
    await app.execute(armKeystroke, AREA, SEARCH);
    await app.type(SEARCH, '\uE003');
    await app.execute(keystrokeResult);
  }
  return { settled, frames, rows };
}

// Sources start closed; the last closed header drawn is opened until the
// tree is tall enough, so the headers above it stay where they were drawn.
const openSources = `async (areaSelector, rowsWanted) => {
  const area = document.querySelector(areaSelector);
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  area.scrollTop = 0;
  await frame();
  for (let i = 0; i < 100; i += 1) {
    const row = area.querySelector('.sidebar-row--category');
    if (row && area.scrollHeight - area.clientHeight >= rowsWanted * row.getBoundingClientRect().height) return true;
    const closed = [...area.querySelectorAll('.sidebar-row--source .category-source-header[aria-expanded="false"]')];
    if (closed.length === 0) return false;
    closed[closed.length - 1].click();
    await frame();
    await frame();
  }
  return false;
}`;

// The strip open in the guide: "g" opens the guide, with the strip unless
// it was hidden last time; "c" shows it then.
const stripShown = `async (strip) => Boolean(document.querySelector(strip + '.visible .sidebar-row'))`;
async function openStripInGuide(app) {
  await app.pressKey('g');
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.guide-panel.visible'))), { what: 'the guide' });
  const shown = await app.waitFor(() => app.execute(stripShown, STRIP), { what: 'the category strip', timeoutMs: 10_000 })
    .catch(() => false);
  if (shown) return;
  await app.pressKey('c');
  await app.waitFor(() => app.execute(stripShown, STRIP), { what: 'the category strip', timeoutMs: 60_000 });
}

const viewer = minimalWebview(binary);
console.log(`-- started at ${load()}`);
const app = await startOnBigLibrary(binary, { owners: true });
let page = null;
let typed = null;
try {
  const file = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db');
  await readsAtOpen(app, file);

  await openStripInGuide(app);
  typed = await typedLetter(app);
  // The tree as the last typed letter left it, for the bare page.
  page = await app.execute(serialisePage);
  await app.type(SEARCH, '\uE003');
  await app.waitFor(() => app.execute(`async () => !document.querySelector('${SEARCH}').value`), { what: 'the cleared search' });

  try {
    await app.execute(openSources, AREA, SCROLL_ROWS);
    const scroll = await steadyScroll(app, {
      area: AREA, rowSelector: '.sidebar-row--category', fallbackHeight: 38, rows: SCROLL_ROWS, what: 'the tree',
      frames: SCROLL_FRAMES, chunk: SCROLL_CHUNK,
    });
    console.log(describeScroll('the tree', SCROLL_ROWS, SCROLL_FRAMES, scroll));
  } catch (error) {
    console.log(`scroll through the tree: not measured (${error?.message ?? error})`);
  }
  console.log(`measured until ${load()}`);
} finally {
  await app.close();
}

// Alone on the machine, as the program was.
const bare = await bareRowTimes(viewer, page, { area: AREA, holders: ['.virtual-list__inner', '.plain-sidebar'], rows: '.sidebar-row' },
  { samples: BARE_SAMPLES, perSample: BARE_PER_SAMPLE });
const settled = quantile(typed.settled, 0.5);
const floor = quantile(bare.times.slice(1), 0.5);
console.log(`typed letter in the strip's search (tree of ${typed.rows.before} drawn rows to ${typed.rows.after}): ` +
  `page until the tree settled median ${ms(settled)}, p95 ${ms(quantile(typed.settled, 0.95))}, first ${ms(typed.settled[0])} ` +
  `(next frame at ${ms(quantile(typed.frames, 0.5))}); bare page putting the same ${bare.rows} rows back median ` +
  `${ms(floor)} (floor), ratio ${(settled / floor).toFixed(2)} (goal: ratio <= 1.5)`);
