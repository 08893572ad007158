// The Stremio page's stream badges and stream list in the real program, on
// 1,000 streams from 5 loopback stream addons written as such addons write
// them (streams.mjs):
// - the default badge source compiled and every stream matched against it,
//   as the stream list does, beside a bare loop of the same 24 expressions
//   over the same texts, in the same page;
// - the stream list's first paint of them: from the click on an episode of a
//   series until its 1,000 rows are in the DOM and laid out, the streams
//   taken from the page's stream cache (so no addon is asked), beside a bare
//   WebKitGTK page (minimal_webview) putting the same rows back into the same
//   DOM.
import { availableParallelism, loadavg } from 'node:os';
import { seedLocalStorage, startKemra, waitForLibrarySchema, withSettingsFile } from '../../tests/e2e/harness.mjs';
import { startAddonServer } from '../../tests/fakes/addon_server.mjs';
import { bareRowTimes } from '../guide/bareRows.mjs';
import { quantile } from '../guide/bigLibrary.mjs';
import { minimalWebview, serialisePage } from '../guide/memory.mjs';
import { ADDONS, STREAMS_PER_ADDON, allStreams, manifestOf, startStreamAddons } from './streams.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const STREAMS = ADDONS.length * STREAMS_PER_ADDON;
const MATCH_SAMPLES = 21;
const PAINT_ROUNDS = 15;
const BARE_SAMPLES = 16;
const SERIES = 'tt200001';

const ms = (value) => `${value.toFixed(1)} ms`;
const load = () => `load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;

// The streams go to the page once, with the bare loop's texts joined as the
// stream list joins them (name, title and description, cut, one line).
const matchSetup = `async (streams) => {
  window.__badgeBench = {
    streams,
    texts: streams.map((stream) => ['name', 'title', 'description'].map((key) => stream[key])
      .filter((value) => value !== undefined && value !== null && value !== '').join(' ').slice(0, 1000).replace(/[\\r\\n\\u2028\\u2029]/g, ' ')),
  };
  return true;
}`;

// One sample of each, in the order given: the stream list's way (the default
// source compiled, each stream matched) and the bare loop (the same 24
// expressions made from their converted source, tested on the joined texts).
// Both count the badges found, which must agree.
const matchSample = `async (bareFirst) => {
  const { compileBadgeRules, convertPattern, matchStreamBadges, normalizeBadgeSources } = await window.__kemraAutomation.addons();
  const { streams, texts } = window.__badgeBench;
  const sources = normalizeBadgeSources([]);
  const expressions = sources.find((source) => source.isDefault).payload.filters.map((filter) => convertPattern(filter.pattern));
  const viaList = () => {
    const rules = compileBadgeRules(sources);
    let found = 0;
    for (const stream of streams) found += matchStreamBadges(stream, rules).length;
    return found;
  };
  const bare = () => {
    const patterns = expressions.map(({ source, flags }) => new RegExp(source, flags));
    let found = 0;
    for (const text of texts) {
      for (const pattern of patterns) if (pattern.test(text)) found += 1;
    }
    return found;
  };
  const timed = (work) => {
    const started = performance.now();
    const found = work();
    return { took: performance.now() - started, found };
  };
  const early = bareFirst ? timed(bare) : null;
  const list = timed(viaList);
  const floor = early ?? timed(bare);
  return { list, bare: floor, expressions: expressions.length, texts: texts.length };
}`;

// From the episode list, a click on its first episode until the stream
// list's `count` rows are in the DOM and laid out; when they were in the DOM
// and when the next frame came too.
const episodeStreams = `async (count) => {
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
  const back = document.querySelector('.strem-streams__head .strem-link');
  if (back) back.click();
  const leaving = performance.now();
  while (!document.querySelector('.strem-episodes__list .strem-episode__open')) {
    if (performance.now() - leaving > 10000) throw new Error('the episode list did not come back');
    await frame();
  }
  await frame();
  await frame();
  const drawn = () => document.querySelectorAll('.addon-stream-list > .addon-stream').length === count;
  return new Promise((resolve, reject) => {
    let started = 0;
    const observer = new MutationObserver(() => {
      if (!drawn()) return;
      const placed = performance.now() - started;
      void document.body.offsetHeight;
      const took = performance.now() - started;
      observer.disconnect();
      clearTimeout(timer);
      frame().then((at) => resolve({ placed, took, frame: at - started }));
    });
    const timer = setTimeout(() => {
      observer.disconnect();
      reject(new Error('the streams were not drawn: ' + document.querySelectorAll('.addon-stream').length + ' rows'));
    }, 20000);
    observer.observe(document.querySelector('.strem-detail'), { childList: true, subtree: true });
    started = performance.now();
    document.querySelector('.strem-episodes__list .strem-episode__open').click();
  });
}`;

const viewer = minimalWebview(binary);
console.log(`-- started at ${load()}`);
const metadata = await startAddonServer();
const streamAddons = await startStreamAddons();
const metaManifest = await (await fetch(metadata.fake.manifestUrl('meta'))).json();
const installedAt = Date.now();
// The installed list as the addon store keeps it: the metadata addon in the default's place, then the 5 stream addons.
const installed = [
  { id: metaManifest.id, baseUrl: `${metadata.url}/meta`, manifest: metaManifest, installedAt, isDefault: true },
  ...ADDONS.map((addon) => ({ id: manifestOf(addon).id, baseUrl: `${streamAddons.url}/${addon.id}`, manifest: manifestOf(addon), installedAt })),
];
const writeSettings = withSettingsFile({
  settings: { epgRefreshHours: 0, vodRefreshHours: 0, stremioCacheFetchResults: true, stremioCacheFetchTimeout: 30 },
  sources: [],
});
const app = await startKemra({
  binary,
  endpoints: { cinemeta: metadata.fake.manifestUrl('meta') },
  prepare: (xdg) => {
    writeSettings(xdg);
    seedLocalStorage(xdg, { 'stremio-addons': JSON.stringify({ state: { addons: installed }, version: 0 }) });
  },
});
const present = (selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);
let matched = null;
let paints = [];
let page = null;
try {
  await waitForLibrarySchema(app, { appRoot: true });
  await app.execute(matchSetup, allStreams(streamAddons.url));
  // A first pair of each warms the engine up.
  await app.execute(matchSample, false);
  matched = { page: [], floor: [] };
  for (let s = 0; s < MATCH_SAMPLES; s += 1) {
    const sample = await app.execute(matchSample, s % 2 === 1);
    if (sample.list.found !== sample.bare.found) {
      throw new Error(`the stream list found ${sample.list.found} badges, the bare loop ${sample.bare.found}`);
    }
    matched.page.push(sample.list.took);
    matched.floor.push(sample.bare.took);
    Object.assign(matched, { badges: sample.list.found, expressions: sample.expressions, texts: sample.texts });
  }

  await app.execute(async () => {
    window.__kemraAutomation.appRoot.showView('stremio');
    return true;
  });
  await app.waitFor(() => present(`.strem-home .strem-card[data-id="${SERIES}"]`), { what: 'the home rows', timeoutMs: 60_000 });
  await app.execute(`async () => { document.querySelector('.strem-home .strem-card[data-id="${SERIES}"]').click(); return true; }`);
  await app.waitFor(() => present('.strem-episodes__list .strem-episode__open'), { what: 'the episodes', timeoutMs: 30_000 });
  // The first opening asks the addons and fills the stream cache; the timed ones paint from it.
  await app.execute(episodeStreams, STREAMS);
  await app.waitFor(async () => !(await present('.addon-streams .addon-note')), { what: 'every addon answered', timeoutMs: 30_000 });
  for (let r = 0; r < PAINT_ROUNDS; r += 1) paints.push(await app.execute(episodeStreams, STREAMS));
  page = await app.execute(serialisePage);
  console.log(`measured until ${load()}`);
} finally {
  await app.close();
  await Promise.all([metadata.close(), streamAddons.close()]);
}

const matchMedian = quantile(matched.page, 0.5);
const matchFloor = quantile(matched.floor, 0.5);
console.log(`stream badges, ${matched.texts} streams from ${ADDONS.length} addons, ${matched.badges} badges: default source compiled ` +
  `and matched median ${ms(matchMedian)}, p95 ${ms(quantile(matched.page, 0.95))}; bare loop of the same ${matched.expressions} ` +
  `expressions over the same texts median ${ms(matchFloor)} (floor), ratio ${(matchMedian / matchFloor).toFixed(2)} (goal: ratio <= 1.2)`);

// Alone on the machine, as the program was. Each putting back takes far longer
// than the page's clock tick, so a sample is one of them. The bare page's file
// has no badge pictures beside it: their rows are laid out, not painted, as
// the timed part of the program's ends at the layout too.
const bare = await bareRowTimes(viewer, page, { area: '.strem-streams', holders: ['.addon-stream-list'], rows: '.addon-stream' },
  { samples: BARE_SAMPLES, perSample: 1 });
const paint = quantile(paints.map((p) => p.took), 0.5);
const floor = quantile(bare.times.slice(1), 0.5);
console.log(`stream list first paint of ${STREAMS} streams (from the cache): page until laid out median ${ms(paint)}, ` +
  `p95 ${ms(quantile(paints.map((p) => p.took), 0.95))} (in the DOM at ${ms(quantile(paints.map((p) => p.placed), 0.5))}, next frame at ` +
  `${ms(quantile(paints.map((p) => p.frame), 0.5))}); bare page ` +
  `putting the same ${bare.rows} rows back median ${ms(floor)} (floor), ratio ${(paint / floor).toFixed(2)} (goal: ratio <= 1.5)`);
