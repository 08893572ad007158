// Provider scripts in the real program: 8 scrapers, each fetching one 200 KB
// page of a loopback "outside site" and selecting in it 20 times, run as a
// Nuvio stream request runs them (a worker and a fresh sandbox each, 4 at a
// time): the time until the last result, beside the same 8 fetches through
// the shell's HTTP service, 4 at a time, in the same page. Also prints each
// run's sandbox start time (worker start until the interpreter is ready).
import { availableParallelism, loadavg } from 'node:os';
import { startKemra, waitForLibrarySchema } from '../../tests/e2e/harness.mjs';
import { serveProviderRepos } from '../../tests/fakes/provider_repos.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const SCRAPERS = 8;
const SELECTIONS = 20;
const PAGE_BYTES = 200 * 1024;
const ROUNDS = 7;
const TARGET_RATIO = 1.5;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

const fakes = await serveProviderRepos({
  pageBytes: PAGE_BYTES, hostile: false, base: false,
  extra: Array.from({ length: SCRAPERS }, (_, index) => ({ id: `s${index + 1}`, selections: SELECTIONS })),
});
const app = await startKemra({ binary, env: { KEMRA_TEST_PUBLIC_HOSTS: `127.0.0.1:${fakes.siteServer.port}` } });
let failed = false;
try {
  await waitForLibrarySchema(app, { appRoot: true });
  await app.execute(`async () => {
    const nuvio = await window.__kemraAutomation.nuvio();
    await nuvio.startNuvioPlugins();
    await nuvio.useNuvioPluginStore.getState().addRepository(${JSON.stringify(fakes.manifestUrl)});
    window.__nuvioBench = { nuvio, starts: [] };
    nuvio.observeSandboxStarts((start) => window.__nuvioBench.starts.push(start.startMs));
    return true;
  }`);

  const scriptsRound = `async (round) => {
    const { nuvio, starts } = window.__nuvioBench;
    starts.length = 0;
    const started = performance.now();
    const streams = await nuvio.fetchScriptStreams({ id: 'tt' + round }, 'movie');
    return { took: performance.now() - started, streams: streams.length, starts: [...starts] };
  }`;
  const fetchRound = `async ({ round, site, scrapers }) => {
    const post = async (cmd, args) => JSON.parse(await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })));
    const urls = Array.from({ length: scrapers }, (_, index) => site + '/page?id=tt' + round + '-' + index);
    const started = performance.now();
    let next = 0;
    let bytes = 0;
    const lane = async () => {
      while (next < urls.length) {
        const url = urls[next];
        next += 1;
        const answer = await post('plugin:http|fetch', { rid: 'bench-' + round + '-' + next, url, publicOnly: true, timeout: 15000, maxRedirections: 5, maxBodyBytes: 8388608 });
        bytes += (answer.data ?? answer).body?.length ?? 0;
      }
    };
    await Promise.all([lane(), lane(), lane(), lane()]);
    return { took: performance.now() - started, bytes };
  }`;

  // The floor: the same fetches, each page then parsed and selected in 20 times
  // by the scripts' own HTML functions in the page itself, with no worker or
  // interpreter around them.
  const floorRound = `async ({ round, site, scrapers, selections }) => {
    const { createDocuments } = await window.__kemraAutomation.nuvioHtml();
    const post = async (cmd, args) => JSON.parse(await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })));
    const urls = Array.from({ length: scrapers }, (_, index) => site + '/page?id=tt' + round + '-f' + index);
    const started = performance.now();
    let next = 0;
    let found = 0;
    const lane = async () => {
      while (next < urls.length) {
        const url = urls[next];
        next += 1;
        const answer = await post('plugin:http|fetch', { rid: 'floor-' + round + '-' + next, url, publicOnly: true, timeout: 15000, maxRedirections: 5, maxBodyBytes: 8388608 });
        const documents = createDocuments();
        const doc = documents.__cheerio_load((answer.data ?? answer).body ?? '');
        for (let i = 0; i < selections; i += 1) found += JSON.parse(documents.__cheerio_select(doc, 'li:contains(Season 1) a')).length;
      }
    };
    await Promise.all([lane(), lane(), lane(), lane()]);
    return { took: performance.now() - started, found };
  }`;

  const scripts = [];
  const fetches = [];
  const floors = [];
  const starts = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const viaScripts = await app.execute(scriptsRound, round);
    const viaShell = await app.execute(fetchRound, { round, site: fakes.siteServer.url, scrapers: SCRAPERS });
    const bare = await app.execute(floorRound, { round, site: fakes.siteServer.url, scrapers: SCRAPERS, selections: SELECTIONS });
    if (viaScripts.streams !== SCRAPERS * 2) throw new Error(`round ${round}: ${viaScripts.streams} streams, expected ${SCRAPERS * 2}`);
    // The first round compiles the interpreter for the first time: kept apart.
    if (round > 0) {
      scripts.push(viaScripts.took);
      fetches.push(viaShell.took);
      floors.push(bare.took);
    }
    starts.push(viaScripts.starts);
    console.log(`round ${round}: scripts ${ms(viaScripts.took)}, shell fetches ${ms(viaShell.took)}, fetches parsed bare ${ms(bare.took)}, sandbox starts ${viaScripts.starts.map((start) => start.toFixed(1)).join(' / ')} ms`);
  }
  const ratio = median(scripts) / median(fetches);
  console.log(`${SCRAPERS} scrapers × ${SELECTIONS} selections in ${PAGE_BYTES / 1024} KB pages, 4 at a time: median ${ms(median(scripts))} to the last result`);
  console.log(`the same ${SCRAPERS} fetches through the shell's HTTP service, 4 at a time: median ${ms(median(fetches))}`);
  console.log(`the same fetches parsed and selected in by the same HTML functions without worker or sandbox (the floor): median ${ms(median(floors))}; scripts / floor ${(median(scripts) / median(floors)).toFixed(2)}x`);
  console.log(`sandbox start per run: median ${ms(median(starts.slice(1).flat()))} (first round ${starts[0].map((s) => s.toFixed(1)).join(' / ')} ms)`);
  console.log(`ratio ${ratio.toFixed(2)}x (target <= ${TARGET_RATIO}x) — load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`);
  if (ratio > TARGET_RATIO) console.log('above the target');
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  await app.close();
  await fakes.close();
}
process.exit(failed ? 1 : 0);
