import { describe, expect, it, vi } from 'vitest';
import { createRunPool } from './pool.js';
import { createScriptStreams } from './scriptStreams.js';
import { groupByRepository, resultToStream, scriptArguments, supportsType } from './results.js';
import { scriptFetch } from './workerRun.js';

// Runs that end when the test says so.
function manualRuns() {
  const started = [];
  const startRun = (job) => {
    let finish;
    const done = new Promise((resolve) => { finish = resolve; });
    const run = { job, finish, terminated: false, done, terminate() { run.terminated = true; } };
    started.push(run);
    return run;
  };
  return { started, startRun };
}

function manualTimers() {
  const timers = new Map();
  let next = 0;
  return {
    setTimer: (fn, ms) => { next += 1; timers.set(next, { fn, ms }); return next; },
    clearTimer: (id) => timers.delete(id),
    fireAll() { for (const [id, timer] of [...timers]) { timers.delete(id); timer.fn(); } },
    get size() { return timers.size; },
  };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('script arguments and types', () => {
  it.each([
    ['tt1:2:3', 'series', 9, { contentId: 'tt1', season: 2, episode: 3 }],
    ['tt1', 'series', 4, { contentId: 'tt1', season: 4, episode: undefined }],
    ['tt1', 'movie', 4, { contentId: 'tt1', season: undefined, episode: undefined }],
  ])('%s (%s)', (id, type, selected, expected) => {
    expect(scriptArguments(id, type, selected)).toEqual(expected);
  });

  it.each([
    [['movie', 'tv'], 'series', true],
    [['movie'], 'series', false],
    [['tv'], 'movie', false],
    [['TV'], 'series', true],
    [undefined, 'movie', true],
  ])('types %j serve %s: %s', (supportedTypes, type, runs) => {
    expect(supportsType({ supportedTypes }, type)).toBe(runs);
  });
});

describe('script streams', () => {
  const scraper = (id, repositoryUrl, extra = {}) => ({
    id, name: id.toUpperCase(), repositoryUrl, code: `// ${id}`, enabled: true, manifestEnabled: true, supportedTypes: ['movie', 'tv'], ...extra,
  });
  const state = (extra = {}) => ({
    pluginsEnabled: true,
    groupStreamsByRepository: false,
    repositories: [{ manifestUrl: 'r1' }, { manifestUrl: 'r2' }],
    scrapers: [scraper('a', 'r2'), scraper('b', 'r1'), scraper('c', 'r2'), scraper('m', 'r1', { supportedTypes: ['movie'] }),
      scraper('off', 'r1', { enabled: false })],
    ...extra,
  });

  it('runs the enabled scrapers of the type and marks their streams', async () => {
    const { started, startRun } = manualRuns();
    const pool = createRunPool({ startRun, ...manualTimers() });
    const partials = [];
    const streams = createScriptStreams({ getState: () => state(), pool });
    const pending = streams.fetchScriptStreams({ id: 'tt1:1:2' }, 'series', undefined, undefined, { onStreams: (all) => partials.push(all.length) });
    await tick();
    expect(started.map((run) => [run.job.scraperId, run.job.args])).toEqual([
      ['a', ['tt1', 'series', 1, 2]], ['b', ['tt1', 'series', 1, 2]], ['c', ['tt1', 'series', 1, 2]],
    ]);
    started[2].finish({ result: JSON.stringify([{ title: 'C1', url: 'https://c/1', quality: '720p', headers: { Referer: 'x' } }]), bound: null });
    await tick();
    started[0].finish({ result: JSON.stringify([{ infoHash: 'h', fileIdx: 1 }]), bound: null });
    started[1].finish({ result: '{"not":"a list"}', bound: null });
    const all = await pending;
    expect(all).toEqual([
      { name: 'C1', title: '720p', url: 'https://c/1', addonName: '⚙ C', scraperId: 'c', repositoryUrl: 'r2', behaviorHints: { proxyHeaders: { Referer: 'x' } } },
      { name: 'Unknown Stream', title: '', infoHash: 'h', fileIdx: 1, addonName: '⚙ A', scraperId: 'a', repositoryUrl: 'r2' },
    ]);
    expect(partials).toEqual([1, 2]);
  });

  it('orders by repository, then arrival, when grouping is on', () => {
    const stream = (name, repositoryUrl) => resultToStream({ title: name, url: name, fileIdx: null }, { name, repositoryUrl });
    const list = [stream('x', 'r2'), { name: 'addon', addonName: 'Torrentio' }, stream('y', 'r1'), stream('z', 'r2'), stream('w', 'r1')];
    expect(groupByRepository(list, [{ manifestUrl: 'r1' }, { manifestUrl: 'r2' }]).map((s) => s.name)).toEqual(['addon', 'y', 'w', 'x', 'z']);
  });

  it('runs nothing when plugins are off', async () => {
    const startRun = vi.fn();
    const streams = createScriptStreams({ getState: () => state({ pluginsEnabled: false }), pool: createRunPool({ startRun }) });
    expect(await streams.fetchScriptStreams({ id: 'tt1' }, 'movie')).toEqual([]);
    expect(startRun).not.toHaveBeenCalled();
  });

  it('drops the results of runs whose view closed, and ends them', async () => {
    const { started, startRun } = manualRuns();
    const pool = createRunPool({ startRun, ...manualTimers() });
    const streams = createScriptStreams({ getState: () => state(), pool });
    const view = new AbortController();
    const pending = streams.fetchScriptStreams({ id: 'tt1' }, 'movie', undefined, undefined, { signal: view.signal });
    await tick();
    started[0].finish({ result: '[{"url":"u"}]', bound: null });
    view.abort();
    expect(await pending).toEqual([]);
    expect(started.every((run) => run.terminated)).toBe(true);
    expect(pool.running).toBe(0);
  });
});

describe('the run pool', () => {
  it('runs four at once, the rest wait their turn', async () => {
    const { started, startRun } = manualRuns();
    const pool = createRunPool({ startRun, ...manualTimers() });
    const outcomes = Array.from({ length: 6 }, (_, index) => pool.run({ scraperId: String(index) }));
    expect([started.length, pool.waiting]).toEqual([4, 2]);
    started[1].finish({ result: '[]', bound: null });
    await tick();
    expect(started.map((run) => run.job.scraperId)).toEqual(['0', '1', '2', '3', '4']);
    expect(started[1].terminated).toBe(true);
    expect(await outcomes[1]).toEqual({ result: '[]', bound: null });
  });

  it('ends a run from outside at its hard end and logs the bound once', async () => {
    const { started, startRun } = manualRuns();
    const timers = manualTimers();
    const onBound = vi.fn();
    const pool = createRunPool({ startRun, ...timers, onBound });
    const outcome = pool.run({ scraperId: 's', scraperName: 'Slow' });
    timers.fireAll();
    expect(await outcome).toEqual({ result: null, bound: 'time' });
    expect(started[0].terminated).toBe(true);
    started[0].finish({ result: '[{"url":"late"}]', bound: null });
    await tick();
    expect(onBound).toHaveBeenCalledTimes(1);
  });

  it('names scraper and bound in the log line of a bound hit', async () => {
    const { started, startRun } = manualRuns();
    const logLine = vi.fn();
    let streams;
    const pool = createRunPool({ startRun, ...manualTimers(), onBound: (job, bound) => streams.boundLine(job, bound) });
    streams = createScriptStreams({ getState: () => ({ pluginsEnabled: true, scrapers: [{ id: 'x', name: 'Loop', code: '', supportedTypes: ['movie'] }], repositories: [] }), pool, logLine });
    const pending = streams.fetchScriptStreams({ id: 'tt1' }, 'movie');
    await tick();
    started[0].finish({ result: null, bound: 'heap' });
    expect(await pending).toEqual([]);
    expect(logLine).toHaveBeenCalledTimes(1);
    expect(logLine.mock.calls[0][1]).toMatch(/Loop.*heap/);
  });
});

describe('a script fetch through the shell', () => {
  it('asks for public addresses only, with the body, time and redirect bounds', async () => {
    const calls = [];
    const fetchImpl = async (url, options) => {
      calls.push([url, options]);
      return { ok: true, status: 200, statusText: 'OK', url, headers: new Headers({ 'x-a': '1' }), text: async () => 'body' };
    };
    const answer = await scriptFetch({ url: 'https://a.test/', method: 'POST', headers: { A: 'b' }, body: 'q', follow: true }, { fetchImpl });
    expect(answer).toEqual({ ok: true, status: 200, statusText: 'OK', url: 'https://a.test/', body: 'body', headers: { 'x-a': '1' } });
    expect(calls[0][1]).toMatchObject({ method: 'POST', headers: { A: 'b' }, body: 'q', publicOnly: true, maxBodyBytes: 8 * 1024 * 1024, timeout: 15_000, maxRedirections: 5 });
    await scriptFetch({ url: 'https://a.test/', method: 'GET', follow: false }, { fetchImpl });
    expect(calls[1][1].maxRedirections).toBe(0);
  });

  it.each([
    ['file:///etc/passwd', null],
    ['kemra://localhost/index.html', null],
    ['https://a.test/', 'HTTP request failed: the address is not public'],
  ])('answers %s with status 0', async (url, thrown) => {
    const fetchImpl = vi.fn(async () => { throw new Error(thrown); });
    const answer = await scriptFetch({ url, method: 'GET' }, { fetchImpl });
    expect(answer).toMatchObject({ ok: false, status: 0, body: '' });
    expect(fetchImpl).toHaveBeenCalledTimes(thrown ? 1 : 0);
  });
});
