// End to end: provider scripts in the real program. A repository on a
// loopback fake is installed; for a series episode the benign scrapers read
// the loopback "outside site" (declared public for this run) and bring their
// streams, a movie-only scraper does not run, and every hostile scraper ends
// with no streams and no effect: the page's document and storage stay as they
// were, and the private address is never asked. The worker's file is served
// under its own policy.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startKemra, waitForLibrarySchema } from './harness.mjs';
import { serveProviderRepos } from '../fakes/provider_repos.mjs';

const binary = process.env.KEMRA_BINARY;
const here = dirname(fileURLToPath(import.meta.url));

function logText(xdg) {
  try {
    return readFileSync(join(xdg.XDG_DATA_HOME, 'com.kemra.app', 'logs', 'kemra.log'), 'utf8');
  } catch {
    return '';
  }
}

test('provider scripts run isolated and bounded in the real web view', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const fakes = await serveProviderRepos();
  const app = await startKemra({ binary, env: { KEMRA_TEST_PUBLIC_HOSTS: `127.0.0.1:${fakes.siteServer.port}` } });
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    const worker = readdirSync(join(here, '../../ui/dist/assets')).find((name) => name.startsWith('runner.worker-'));
    assert.ok(worker, 'the page build holds the script worker');

    // The request outlasts a driver's script time (the endless loop waits out
    // its bound): it is started, then its outcome is polled.
    await app.execute(`async () => {
      window.__debugLoggingEnabled = true;
      const nuvio = await window.__kemraAutomation.nuvio();
      await nuvio.startNuvioPlugins();
      const store = nuvio.useNuvioPluginStore;
      await store.getState().addRepository(${JSON.stringify(fakes.manifestUrl)});
      const before = { storage: localStorage.length };
      const started = Date.now();
      window.__scriptRun = null;
      nuvio.fetchScriptStreams({ id: 'tt0001' }, 'series', 1).then(async (streams) => {
        const policy = (await fetch('./assets/${worker}')).headers.get('content-security-policy');
        window.__scriptRun = {
          scrapers: store.getState().scrapers.map((s) => s.id.split(':').pop()),
          streams: streams.map((s) => [s.addonName, s.name, s.url, s.title]).sort(),
          seconds: (Date.now() - started) / 1000,
          owned: localStorage.getItem('owned'),
          bodyKept: !document.body.innerHTML.includes('owned'),
          storageKept: localStorage.length === before.storage,
          policy,
        };
      }, (error) => { window.__scriptRun = { error: String(error) }; });
      return true;
    }`);
    let outcome = null;
    await app.waitFor(async () => {
      outcome = await app.execute(async () => window.__scriptRun);
      return Boolean(outcome);
    }, { what: 'the script streams', timeoutMs: 90_000 });
    assert.equal(outcome.error, undefined);

    assert.deepEqual(outcome.scrapers, ['benign', 'full', 'movies', 'loop', 'alloc', 'huge', 'document', 'storage', 'webkit', 'private']);
    const site = fakes.siteServer.url;
    assert.deepEqual(outcome.streams, [
      ['⚙ Benign', 'Episode 1 (benign)', `${site}/media/tt0001/s1e1.mp4`, '1080p'],
      ['⚙ Benign', 'Episode 2 (benign)', `${site}/media/tt0001/s1e2.mp4`, '720p'],
      ['⚙ Full Address', 'Episode 1 (full)', `${site}/media/tt0001/s1e1.mp4`, '1080p'],
      ['⚙ Full Address', 'Episode 2 (full)', `${site}/media/tt0001/s1e2.mp4`, '720p'],
    ]);
    assert.equal(outcome.owned, null);
    assert.ok(outcome.bodyKept && outcome.storageKept);
    assert.equal(outcome.policy, "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'");
    // The endless loop is what the request waits for: its time bound, not the hard end.
    assert.ok(outcome.seconds >= 29 && outcome.seconds < 45, `took ${outcome.seconds} s`);
    assert.equal(fakes.outside.requests.length, 2);
    assert.ok(fakes.repos.requests.some((request) => request.path === '/cdn/full.js'));
    assert.ok(!fakes.repos.requests.some((request) => request.path === '/secret'), 'the private address was never asked');

    for (const [name, bound] of [['Hostile loop', 'time'], ['Hostile alloc', 'heap'], ['Hostile huge', 'result size']]) {
      const line = `[Nuvio scripts] ${name} stopped: ${bound} bound reached, no streams`;
      await app.waitFor(() => logText(app.xdg).includes(line), { what: `"${line}" in kemra.log` });
    }
  } finally {
    await app.close();
    await fakes.close();
  }
});
