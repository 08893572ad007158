// @vitest-environment node
// The repository fake's scrapers through the store, the run pool and the
// sandbox, over loopback: the benign ones bring the outside site's links,
// every hostile one ends with no streams, and none reaches past the site.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadInterpreter } from './interpreter.js';
import { serveProviderRepos } from '../../../../tests/fakes/provider_repos.mjs';
import { createRunPool } from './pool.js';
import { RUN_LIMITS, runSandboxed } from './sandbox.js';
import { createScriptStreams } from './scriptStreams.js';
import { createNuvioPluginStore } from './store.js';
import { scriptFetch } from './workerRun.js';

let fakes;
beforeAll(async () => { fakes = await serveProviderRepos(); });
afterAll(() => fakes.close());

async function fetchText(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`HTTP ${response.status} for ${url}`);
  return response.text();
}

describe('the repository fake through the sandbox', () => {
  it('brings the benign streams and nothing of the hostile scrapers', async () => {
    const store = createNuvioPluginStore({ fetchText });
    await store.getState().addRepository(fakes.manifestUrl);
    expect(store.getState().scrapers).toHaveLength(10);

    // Only the outside site counts as public here, as the shell's public-only fetch would have it.
    const reached = [];
    const fetchImpl = async (url, options) => {
      reached.push(url);
      if (!url.startsWith(fakes.siteServer.url)) throw new Error('HTTP request failed: 127.0.0.1 is not a public address');
      const response = await fetch(url, { method: options.method, headers: options.headers });
      return { ok: response.ok, status: response.status, statusText: response.statusText, url, headers: response.headers, text: () => response.text() };
    };
    const bounds = [];
    let streams;
    // One run at a time: here the sandboxes share one thread, and a looping
    // script would spend the time of the runs beside it.
    const pool = createRunPool({
      maxConcurrent: 1,
      startRun: (job) => ({
        done: loadInterpreter().then((quickjs) => runSandboxed({
          quickjs, code: job.code, scraperId: job.scraperId, settings: job.settings, args: job.args,
          fetch: (request) => scriptFetch(request, { fetchImpl }),
          limits: { ...RUN_LIMITS, runMs: 1000 },
        })),
        terminate() {},
      }),
      onBound: (job, bound) => streams.boundLine(job, bound),
    });
    streams = createScriptStreams({ getState: store.getState, pool, logLine: (level, text) => bounds.push(text) });

    const found = await streams.fetchScriptStreams({ id: 'tt9' }, 'series', 2);
    const site = fakes.siteServer.url;
    expect(found.map((stream) => [stream.addonName, stream.url]).sort()).toEqual([
      ['⚙ Benign', `${site}/media/tt9/s2e1.mp4`], ['⚙ Benign', `${site}/media/tt9/s2e2.mp4`],
      ['⚙ Full Address', `${site}/media/tt9/s2e1.mp4`], ['⚙ Full Address', `${site}/media/tt9/s2e2.mp4`],
    ]);
    expect(reached.filter((url) => !url.startsWith(site))).toEqual([`${fakes.repoServer.url}/secret`]);
    expect(fakes.repos.requests.some((request) => request.path === '/secret')).toBe(false);
    expect(bounds.sort()).toEqual([
      '[Nuvio scripts] Hostile alloc stopped: heap bound reached, no streams',
      '[Nuvio scripts] Hostile huge stopped: result size bound reached, no streams',
      '[Nuvio scripts] Hostile loop stopped: time bound reached, no streams',
    ]);
  }, 60_000);
});
