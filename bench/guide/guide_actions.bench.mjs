// The guide's search view and a channel's whole schedule in the real program
// on the guide benchmarks' library with a search word and a long schedule
// (bigLibrary.mjs, `searchWord` and `longSchedule`: 100,000 channels, the
// word in the names of 1,000 of them and the titles of 5,000 of their
// programmes, running now and next; one channel with 2,800 programmes):
// - the word typed into the title bar's search: from the last key until the
//   search view has filled and its DOM settled, beside the statements the
//   view's reads sent meanwhile in the sqlite3 tool on the file (the view
//   waits 150 ms after the last key before it reads, and that wait counts);
// - the long channel's "View All Programs" dialog in the three-column guide:
//   from the click until its list is drawn around the running programme and
//   settled, beside its two reads (split at now) in the sqlite3 tool, with
//   the frame intervals while it opens and, to show what they cost, the same
//   openings with the theme's backdrop blur turned off;
// - a steady scroll through the search view's Live tab: the page's work per
//   step beside the idle page's frame interval, and the frame intervals while
//   it scrolls.
import { availableParallelism, loadavg } from 'node:os';
import { join } from 'node:path';
import { cliStatementSetReads, quantile, startOnBigLibrary } from './bigLibrary.mjs';
import { describeScroll, steadyScroll } from './scrollSteps.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const WORD = 'Aurora';
const MATCHED_CHANNELS = 1_000;
const MATCHED_PROGRAMMES = 5_000;
const LONG = { streamId: 'b_1', programmes: 2_800, before: 1_800, minutes: 20 };
const SEARCH_ROUNDS = 15;
const DIALOG_ROUNDS = 15;
const BLOCK = 5;
// The view's reads come in stages; it has filled once it looks as it did
// after a long wait and nothing changed for this long.
const QUIET_MS = 300;
const SCROLL_ROWS = 900;
const SCROLL_FRAMES = 300;
const SCROLL_CHUNK = 50;

const SEARCH = '.titlebar-search input';
const RESULTS = '.guide-search-view .search-results-list';

const ms = (value) => `${value.toFixed(1)} ms`;
const load = () => `load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;
const pause = (time) => new Promise((resolve) => { setTimeout(resolve, time); });

// Keeps the statements the page sends through the bridge to the library
// while `window.__benchRecording` is set; the handler is held so the engine
// keeps the wrapper that carries the recording.
const recordStatements = `async () => {
  if (window.__benchRecorder) return true;
  const handler = window.webkit.messageHandlers.kemra;
  const send = handler.postMessage;
  window.__benchRecorder = handler;
  handler.postMessage = function recorded(message) {
    const recording = window.__benchRecording;
    if (recording) {
      const call = JSON.parse(message);
      if (call.cmd === 'plugin:sql|select' && call.args.db === 'sqlite:kemra.db') {
        recording.push({ sql: call.args.query, params: call.args.values ?? [], at: performance.now() });
      }
    }
    return send.call(this, message);
  };
  return true;
}`;

// What the search view shows, to tell a filled view from one still reading.
const searchLook = `() => {
  const view = document.querySelector('.guide-search-view');
  if (!view || view.querySelector('.search-header-loading')) return null;
  const tabs = [...view.querySelectorAll('.search-tab')].map((tab) => tab.textContent).join('|');
  const rows = view.querySelectorAll('.guide-channel-row').length;
  const blocks = view.querySelectorAll('.guide-channel-row .program-block').length;
  return tabs + '|' + rows + '|' + blocks;
}`;

// Watches the guide panel for one typed query: from the last key going down
// until the panel's last change (its layout taken at once) once the view
// looks like `expected` and nothing changed for QUIET_MS; without `expected`
// (the first round) it waits 2 s of quiet and answers the look. With
// `record` the statements sent meanwhile are kept. Run, type, then await
// searchResult.
const armSearch = `async (searchSelector, expected, record, quietMs) => {
  const look = ${searchLook};
  const panel = document.querySelector('.guide-panel');
  const input = document.querySelector(searchSelector);
  const state = { typed: null, last: null };
  const statements = record ? [] : null;
  window.__benchRecording = statements;
  const observer = new MutationObserver(() => {
    if (state.typed === null) return;
    void panel.scrollHeight;
    state.last = performance.now();
  });
  observer.observe(panel, { childList: true, subtree: true, characterData: true, attributes: true });
  const onKey = () => { state.typed = performance.now(); };
  input.addEventListener('keydown', onKey, { capture: true });
  const quiet = expected ? quietMs : 2000;
  window.__benchSearch = new Promise((resolve) => {
    const began = performance.now();
    const finish = (value) => {
      observer.disconnect();
      input.removeEventListener('keydown', onKey, { capture: true });
      window.__benchRecording = null;
      resolve(value);
    };
    const frame = () => requestAnimationFrame(() => {
      const now = performance.now();
      const seen = look();
      if (state.last !== null && now - state.last >= quiet && seen !== null && (!expected || seen === expected)) {
        finish({
          settledMs: state.last - state.typed, look: seen,
          statements: statements?.filter((s) => s.at >= state.typed && s.at <= state.last)
            .map(({ sql, params, at }) => ({ sql, params, at: at - state.typed })) ?? null,
        });
      } else if (now - began > 25000) {
        finish(null);
      } else {
        frame();
      }
    });
    frame();
  });
  return true;
}`;
const searchResult = `async () => window.__benchSearch`;

const guideBack = `async () => !document.querySelector('.guide-search-view') && document.querySelectorAll('.guide-panel .guide-channel-row').length > 5`;

async function typedSearch(app, expected, record) {
  await app.execute(armSearch, SEARCH, expected, record, QUIET_MS);
  await app.type(SEARCH, WORD.toLowerCase());
  const result = await app.execute(searchResult);
  if (!result) throw new Error(`the search view did not fill (looks like ${await app.execute(`async () => (${searchLook})()`)})`);
  return result;
}

async function clearSearch(app) {
  await app.click('.titlebar-search-clear');
  await app.waitFor(() => app.execute(guideBack), { what: 'the guide after the search', timeoutMs: 30_000 });
  await pause(300);
}

// The view's own reads among the statements sent meanwhile: a timer
// elsewhere in the page (recordings, the watchlist) may send one too.
const viewReads = (statements) => statements.filter((s) => /\b(channels|programs_effective)\b/.test(s.sql));

async function searchFigure(app, file) {
  // The first round learns the filled view's look and records the statements.
  const first = await typedSearch(app, null, true);
  await clearSearch(app);
  const statements = viewReads(first.statements).map(({ sql, params }) => ({ sql, params }));
  const times = [];
  const toFirst = [];
  const cli = [];
  for (let done = 0; done < SEARCH_ROUNDS; done += BLOCK) {
    for (let r = 0; r < BLOCK; r += 1) {
      const round = await typedSearch(app, first.look, true);
      times.push(round.settledMs);
      toFirst.push(viewReads(round.statements)[0]?.at ?? NaN);
      await clearSearch(app);
    }
    cli.push(...cliStatementSetReads(file, statements, BLOCK));
  }
  const [channels, live, upcoming] = first.look.split('|').slice(0, 3).map((tab) => /\((\d+)\)/.exec(tab)?.[1] ?? '?');
  const page = quantile(times, 0.5);
  const floor = quantile(cli, 0.5);
  console.log(`guide search "${WORD.toLowerCase()}" (${channels} channels, ${live} live, ${upcoming} upcoming; ` +
    `${statements.length} statements): page from the last key until the view settled median ${ms(page)}, ` +
    `p95 ${ms(quantile(times, 0.95))}, first ${ms(times[0])} (its first statement sent at ${ms(quantile(toFirst, 0.5))}); ` +
    `sqlite3 on its statements median ${ms(floor)} (floor), ratio ${(page / floor).toFixed(2)} (goal: ratio <= 1.5)`);
}

const clickTab = `async (index) => {
  document.querySelectorAll('.guide-search-view .search-tab')[index].click();
  return true;
}`;

async function liveScroll(app) {
  await typedSearch(app, null, false);
  await app.execute(clickTab, 1);
  await app.waitFor(() => app.execute(async (list) => document.querySelectorAll(`${list} .search-result-row`).length > 3, RESULTS),
    { what: 'the Live tab rows' });
  await pause(500);
  const scroll = await steadyScroll(app, {
    area: RESULTS, rowSelector: '.search-result-row', fallbackHeight: 80, rows: SCROLL_ROWS, what: 'the Live tab',
    frames: SCROLL_FRAMES, chunk: SCROLL_CHUNK,
  });
  await clearSearch(app);
  return scroll;
}

// Opens the dialog from the three-column toolbar `rounds` times: from the
// click until the running programme's card is drawn and a frame has passed
// without a change to the dialog (its layout taken at each change). With
// `record`, a first untimed opening keeps the statements it sends.
const dialogRounds = `async (rounds, record) => {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const button = () => [...document.querySelectorAll('.guide-alt-toolbar button')].find((node) => node.textContent === 'View All Programs');
  const once = () => new Promise((resolve, reject) => {
    const state = { last: null, changes: 0 };
    const observer = new MutationObserver((records) => {
      if (!records.some((change) => change.target.closest?.('.vap-backdrop')
        || [...change.addedNodes].some((node) => node.classList?.contains('vap-backdrop')))) return;
      const dialog = document.querySelector('.vap-dialog');
      void dialog?.scrollHeight;
      state.changes += 1;
      state.last = performance.now();
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    const timer = setTimeout(() => { observer.disconnect(); reject(new Error('the dialog drew no running programme')); }, 30000);
    const started = performance.now();
    button().click();
    let seen = -1;
    const frames = [];
    let lastFrame = started;
    const watch = () => requestAnimationFrame((at) => {
      frames.push(at - lastFrame);
      lastFrame = at;
      if (document.querySelector('.vap-dialog .vap-list .vap-card.is-current') && state.changes === seen) {
        observer.disconnect();
        clearTimeout(timer);
        resolve({
          drawn: state.last - started, frames,
          cards: document.querySelectorAll('.vap-dialog .vap-card').length,
          badge: document.querySelector('.vap-dialog .vap-badge')?.textContent ?? '',
        });
      } else {
        seen = state.changes;
        watch();
      }
    });
    watch();
  });
  const close = async () => {
    document.querySelector('.vap-dialog .dialog-close').click();
    while (document.querySelector('.vap-dialog')) await frame();
    await frame();
    await new Promise((resolve) => setTimeout(resolve, 200));
  };
  let statements = null;
  if (record) {
    window.__benchRecording = [];
    try {
      await once();
    } finally {
      statements = window.__benchRecording.map(({ sql, params }) => ({ sql, params }));
      window.__benchRecording = null;
    }
    await close();
  }
  const times = [];
  const frames = [];
  let last = null;
  for (let r = 0; r < rounds; r += 1) {
    last = await once();
    times.push(last.drawn);
    frames.push(...last.frames);
    await close();
  }
  return { times, frames, statements, cards: last?.cards ?? 0, badge: last?.badge ?? '' };
}`;

async function dialogFigure(app, file) {
  await app.execute(async () => {
    const { useUIStore } = await window.__kemraAutomation.ui();
    useUIStore.setState({ epgThreeColumn: true });
    return true;
  });
  const row = `.guide-channel-row.alt-mode .guide-channel-info[data-stream-id="${LONG.streamId}"]`;
  await app.waitFor(() => app.execute(async (selector) => Boolean(document.querySelector(selector)), row), { what: 'the three-column guide' });
  await app.click(row);
  await app.waitFor(() => app.execute(async () => [...document.querySelectorAll('.guide-alt-toolbar button')]
    .some((node) => node.textContent === 'View All Programs')), { what: 'the View All Programs button' });
  await pause(1000);
  const first = await app.execute(dialogRounds, BLOCK, true);
  const statements = first.statements.filter((s) => s.sql.includes('programs_effective'));
  const times = [...first.times];
  const frames = [...first.frames];
  const cli = cliStatementSetReads(file, statements, BLOCK);
  for (let done = BLOCK; done < DIALOG_ROUNDS; done += BLOCK) {
    const block = await app.execute(dialogRounds, BLOCK, false);
    times.push(...block.times);
    frames.push(...block.frames);
    cli.push(...cliStatementSetReads(file, statements, BLOCK));
  }
  const page = quantile(times, 0.5);
  const floor = quantile(cli, 0.5);
  console.log(`"View All Programs" of a channel with ${LONG.programmes} programmes (${first.badge}; ${first.cards} cards drawn): ` +
    `page from the click until drawn median ${ms(page)}, p95 ${ms(quantile(times, 0.95))}, first ${ms(times[0])}; ` +
    `sqlite3 on its ${statements.length} statements median ${ms(floor)} (floor), ratio ${(page / floor).toFixed(2)} (goal: ratio <= 1.5); ` +
    `frames while it opens median ${ms(quantile(frames, 0.5))}, p95 ${ms(quantile(frames, 0.95))}`);
  // Where the time goes: the frames the dialog waits for are slow while the
  // theme's backdrop blurs are composited in software; the same openings
  // with the setting that turns them off.
  const setBlurOff = async (off) => {
    await app.execute(async (value) => {
      const { useSettingsStore } = await window.__kemraAutomation.settings();
      useSettingsStore.setState({ disableThemeBackdropBlur: value });
      return true;
    }, off);
    await pause(500);
  };
  await setBlurOff(true);
  try {
    const unblurred = [];
    for (let done = 0; done < DIALOG_ROUNDS; done += BLOCK) unblurred.push(...(await app.execute(dialogRounds, BLOCK, false)).times);
    const median = quantile(unblurred, 0.5);
    console.log(`  the same with the theme's backdrop blur off: page median ${ms(median)}, ratio ${(median / floor).toFixed(2)}`);
  } finally {
    await setBlurOff(false);
  }
}

console.log(`-- started at ${load()}`);
const app = await startOnBigLibrary(binary, {
  searchWord: { word: WORD, channels: MATCHED_CHANNELS, programmes: MATCHED_PROGRAMMES },
  longSchedule: LONG,
});
try {
  const file = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db');
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar.visible'))
    && !document.getElementById('boot-splash')), { what: 'the title bar', timeoutMs: 60_000 });
  // The guide on the largest category: with no category it lists nothing for a library this big.
  await app.execute(async () => {
    window.__kemraAutomation.appRoot.selectCategory('big');
    window.__kemraAutomation.appRoot.showView('guide');
    return true;
  });
  await app.waitFor(() => app.execute(guideBack), { what: 'the guide', timeoutMs: 60_000 });
  await app.execute(recordStatements);

  await searchFigure(app, file);
  try {
    console.log(describeScroll("the search's Live tab", SCROLL_ROWS, SCROLL_FRAMES, await liveScroll(app)));
  } catch (error) {
    console.log(`scroll through the search's Live tab: not measured (${error?.message ?? error})`);
  }
  await dialogFigure(app, file);
  console.log(`measured until ${load()}`);
} finally {
  await app.close();
}
