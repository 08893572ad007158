// The guide link's matches viewer and the default category picker in the
// real program on the guide benchmarks' library with the strip's owners and
// a global guide link that keeps its whole guide (bigLibrary.mjs, `owners`
// and `guideLink`: 100,000 channels, 5,046 categories, a link whose last run
// filled 50,000 channels and whose cache file holds 20,000 guide channels):
// - the viewer's matched channels: from the click that opens it until its
//   first rows are in the DOM, beside the statement it runs in the sqlite3
//   tool on the library file, with the bridge's share: that statement alone
//   through the bridge;
// - its "All EPG Channels" tab: from the click on the tab until the cache
//   file's rows are in the DOM, beside its statement in the sqlite3 tool on
//   the cache file;
// - one letter typed into the default category picker's search, until the
//   list's DOM has settled, beside a bare WebKitGTK page (minimal_webview)
//   putting the same rows back into the same DOM.
import { availableParallelism, loadavg } from 'node:os';
import { join } from 'node:path';
import { armKeystroke, bareRowTimes, keystrokeResult } from './bareRows.mjs';
import { GUIDE_LINK_ID, cliWindowReads, quantile, startOnBigLibrary } from './bigLibrary.mjs';
import { minimalWebview, serialisePage } from './memory.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const MATCHED = 50_000;
const GUIDE_CHANNELS = 20_000;
const VIEWER_ROUNDS = 15;
const VIEWER_BLOCK = 5;
const KEY_ROUNDS = 15;
// A letter that keeps one category name in eight (the "Kids" ones).
const LETTER = 'k';

const PICKER_LIST = '.default-category-list';
const PICKER_SEARCH = '.default-category-search';

const ms = (value) => `${value.toFixed(1)} ms`;
const load = () => `load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;

// Opens the viewer from the link's card (and, for "all", then its second
// tab) `rounds` times: from the click until the wanted rows are in the DOM.
// With `record`, a first untimed opening keeps the reads the viewer sends
// through the bridge, for the sqlite3 run.
const viewerRounds = `async (linkId, tab, rounds, record) => {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const until = (check) => new Promise((resolve, reject) => {
    if (check()) { resolve(performance.now()); return; }
    const timer = setTimeout(() => { observer.disconnect(); reject(new Error('the viewer drew no rows')); }, 30000);
    const observer = new MutationObserver(() => {
      if (!check()) return;
      observer.disconnect();
      clearTimeout(timer);
      resolve(performance.now());
    });
    observer.observe(document.body, { childList: true, subtree: true });
  });
  const selectedTab = () => document.querySelector('.epg-matches-side [role="tab"][aria-selected="true"]');
  const rowsOf = (wanted) => () => {
    const rows = document.querySelectorAll('.epg-matches-list .epg-matches-row');
    if (rows.length === 0) return false;
    // The cache file's rows carry their guide ids; the bench's library channels have none.
    const cached = Boolean(rows[0].querySelector('.epg-matches-row-id'));
    return wanted === 'all' ? cached && selectedTab() === document.querySelectorAll('.epg-matches-side [role="tab"]')[1] : !cached;
  };
  const open = async () => {
    document.querySelector('.epg-link-item[data-link-id="' + linkId + '"] .epg-link-sync').nextElementSibling.click();
  };
  const close = async () => {
    document.querySelector('.epg-matches-header button').click();
    await until(() => !document.querySelector('.epg-matches-modal'));
    await frame();
  };
  const once = async () => {
    let started = performance.now();
    await open();
    if (tab === 'all') {
      await until(rowsOf('matched'));
      await frame();
      started = performance.now();
      document.querySelectorAll('.epg-matches-side [role="tab"]')[1].click();
    }
    const drawn = (await until(rowsOf(tab))) - started;
    const rows = document.querySelectorAll('.epg-matches-list .epg-matches-row').length;
    const label = selectedTab()?.textContent ?? '';
    await close();
    return { drawn, rows, label };
  };

  const statements = [];
  if (record) {
    const handler = window.webkit.messageHandlers.kemra;
    const send = handler.postMessage;
    handler.postMessage = function recorded(message) {
      const call = JSON.parse(message);
      if (call.cmd === 'plugin:sql|select') statements.push({ db: call.args.db, sql: call.args.query, params: call.args.values });
      return send.call(this, message);
    };
    try {
      await once();
    } finally {
      delete handler.postMessage;
      if (handler.postMessage !== send) handler.postMessage = send;
    }
  }
  const times = [];
  let last = null;
  for (let r = 0; r < rounds; r += 1) {
    last = await once();
    times.push(last.drawn);
  }
  return { times, statements, rows: last?.rows ?? 0, label: last?.label ?? '' };
}`;

// The bridge's share: the viewer's statement alone, sent and its answer parsed as the page's SQL client does.
const bridgeReads = `async (statement, rounds) => {
  const times = [];
  for (let r = 0; r < rounds; r += 1) {
    const started = performance.now();
    const message = JSON.stringify({ cmd: 'plugin:sql|select', args: { db: statement.db, query: statement.sql, values: statement.params } });
    JSON.parse(await window.webkit.messageHandlers.kemra.postMessage(message));
    times.push(performance.now() - started);
  }
  return times;
}`;

// The page's openings, the statement through the bridge and the sqlite3
// tool's reads are taken in turns, a few at a time, so a change in the
// machine's load meets them alike.
async function viewerFigure(app, tab, file, pickStatement) {
  const first = await app.execute(viewerRounds, GUIDE_LINK_ID, tab, VIEWER_BLOCK, true);
  const statement = pickStatement(first.statements);
  if (!statement) throw new Error(`no ${tab} read among ${first.statements.map((s) => s.sql.slice(0, 60)).join(' | ')}`);
  const times = [...first.times];
  const bridged = await app.execute(bridgeReads, statement, VIEWER_BLOCK);
  const cli = cliWindowReads(file, statement.sql, statement.params, VIEWER_BLOCK);
  for (let done = VIEWER_BLOCK; done < VIEWER_ROUNDS; done += VIEWER_BLOCK) {
    times.push(...(await app.execute(viewerRounds, GUIDE_LINK_ID, tab, VIEWER_BLOCK, false)).times);
    bridged.push(...(await app.execute(bridgeReads, statement, VIEWER_BLOCK)));
    cli.push(...cliWindowReads(file, statement.sql, statement.params, VIEWER_BLOCK));
  }
  return {
    page: quantile(times, 0.5), p95: quantile(times, 0.95), bridge: quantile(bridged, 0.5), floor: quantile(cli, 0.5),
    rows: first.rows, label: first.label,
  };
}

async function openSettingsTab(app, key) {
  await app.execute(async (wanted) => {
    document.querySelector(`.settings-nav-item[data-key="${wanted}"]`).scrollIntoView({ block: 'nearest' });
    return true;
  }, key);
  await app.click(`.settings-nav-item[data-key="${key}"]`);
}

const pickerRows = `async (list) => document.querySelectorAll(list + ' .default-category-row').length`;

async function typedLetter(app) {
  const settled = [];
  const frames = [];
  let rows = { before: 0, after: 0 };
  for (let r = 0; r < KEY_ROUNDS; r += 1) {
    const before = await app.execute(pickerRows, PICKER_LIST);
    await app.execute(armKeystroke, PICKER_LIST, PICKER_SEARCH);
    await app.type(PICKER_SEARCH, LETTER);
    const result = await app.execute(keystrokeResult);
    if (!result) throw new Error('the picker did not change after a typed letter');
    settled.push(result.settledMs);
    frames.push(result.frameMs);
    rows = { before, after: await app.execute(pickerRows, PICKER_LIST) };
    if (r === KEY_ROUNDS - 1) break;
    // Back to the folded list for the next round.
    await app.execute(armKeystroke, PICKER_LIST, PICKER_SEARCH);
    await app.type(PICKER_SEARCH, '\uE003');
    await app.execute(keystrokeResult);
  }
  return { settled, frames, rows };
}

const viewer = minimalWebview(binary);
console.log(`-- started at ${load()}`);
const app = await startOnBigLibrary(binary, { owners: true, guideLink: { matched: MATCHED, guideChannels: GUIDE_CHANNELS } });
let page = null;
let typed = null;
let categories = 0;
try {
  const data = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app');
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar.visible .settings-btn'))
    && !document.getElementById('boot-splash')), { what: 'the title bar', timeoutMs: 60_000 });
  await app.click('.title-bar .settings-btn');
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.settings-panel .sources-screen'))), { what: 'the sources screen' });
  await app.execute(async () => {
    // The sources screen's second tab holds the global guide links.
    document.querySelectorAll('.sources-screen > .pill-tabs .pill-tab')[1].click();
    return true;
  });
  await app.waitFor(() => app.execute(async (id) => Boolean(document.querySelector(`.epg-link-item[data-link-id="${id}"]`)), GUIDE_LINK_ID),
    { what: 'the guide link card' });

  const matched = await viewerFigure(app, 'matched', join(data, 'kemra.db'),
    (statements) => statements.find((s) => s.db === 'sqlite:kemra.db' && s.sql.includes('json_each')));
  console.log(`matches viewer, ${matched.label}: first ${matched.rows} rows drawn median ${ms(matched.page)}, p95 ${ms(matched.p95)}; ` +
    `sqlite3 on its statement median ${ms(matched.floor)} (floor), ratio ${(matched.page / matched.floor).toFixed(2)} (goal: ratio <= 1.5); ` +
    `the statement alone through the bridge ${ms(matched.bridge)}`);
  const all = await viewerFigure(app, 'all', join(data, `epg_cache_${GUIDE_LINK_ID}.db`),
    (statements) => statements.find((s) => s.db.includes('epg_cache_') && s.sql.includes('epg_channels')));
  console.log(`matches viewer, "${all.label}" of ${GUIDE_CHANNELS} guide channels: first ${all.rows} rows drawn median ${ms(all.page)}, ` +
    `p95 ${ms(all.p95)}; sqlite3 on its statement median ${ms(all.floor)} (floor), ratio ${(all.page / all.floor).toFixed(2)} ` +
    `(goal: ratio <= 1.5); the statement alone through the bridge ${ms(all.bridge)}`);

  await openSettingsTab(app, 'livetv');
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.livetv-settings-tabs [data-tab="sort-order"]'))),
    { what: 'the LiveTV tabs' });
  await app.click('.livetv-settings-tabs [data-tab="sort-order"]');
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.default-category-button'))), { what: 'the default category button' });
  await app.click('.default-category-button');
  categories = await app.waitFor(() => app.execute(async () => {
    // The picker counts each source's categories in its header.
    const counts = [...document.querySelectorAll('.default-category-source-head .default-category-count')].map((node) => Number(node.textContent));
    return counts.length > 0 ? counts.reduce((a, b) => a + b, 0) : 0;
  }), { what: 'the picker with its sources' });
  typed = await typedLetter(app);
  page = await app.execute(serialisePage);
  console.log(`measured until ${load()}`);
} finally {
  await app.close();
}

// Alone on the machine, as the program was.
const bare = await bareRowTimes(viewer, page, { area: PICKER_LIST, holders: [], rows: '.default-category-row' });
const settled = quantile(typed.settled, 0.5);
const floor = quantile(bare.times.slice(1), 0.5);
console.log(`typed letter in the default category picker's search (${categories} categories; ${typed.rows.before} drawn rows to ` +
  `${typed.rows.after}): page until the list settled median ${ms(settled)}, p95 ${ms(quantile(typed.settled, 0.95))}, ` +
  `first ${ms(typed.settled[0])} (next frame at ${ms(quantile(typed.frames, 0.5))}); bare page putting the same ${bare.rows} rows ` +
  `back median ${ms(floor)} (floor), ratio ${(settled / floor).toFixed(2)} (goal: ratio <= 1.2)`);
