// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { loadInterpreter } from './interpreter.js';
import { BOUNDS, RUN_LIMITS, runSandboxed } from './sandbox.js';
import { normalizeResults } from './results.js';

const PAGE = '<ul><li>Season 1 <a href="/s1e1">one</a><a href="/s1e2">two</a></li><li>Season 2 <a href="/s2e1">three</a></li></ul>';

// Timers that fire only when told, and a clock that moves only when told.
function manualClock() {
  let time = 0;
  let next = 0;
  const timers = new Map();
  return {
    now: () => time,
    setTimer: (fn, ms) => { next += 1; timers.set(next, { fn, at: time + ms }); return next; },
    clearTimer: (id) => timers.delete(id),
    advance(ms) {
      time += ms;
      for (const [id, timer] of [...timers]) {
        if (timer.at <= time && timers.has(id)) {
          timers.delete(id);
          timer.fn();
        }
      }
    },
    pending: () => timers.size,
  };
}

// Until the run has set `count` timers (its own time bound is one): loading the interpreter takes a while.
async function timersSet(clock, count) {
  while (clock.pending() < count) await new Promise((resolve) => setTimeout(resolve, 5));
}

async function run(code, options = {}) {
  const quickjs = await loadInterpreter();
  const lines = [];
  const fetched = [];
  const clock = options.clock ?? manualClock();
  const outcome = await runSandboxed({
    quickjs, code, scraperId: 'repo:one', settings: { region: 'eu' }, args: options.args ?? ['tt1', 'series', 1, 2],
    fetch: options.fetch ?? (async (request) => {
      fetched.push(request);
      return { ok: true, status: 200, statusText: 'OK', url: request.url, body: PAGE, headers: { 'Content-Type': 'text/html' } };
    }),
    log: (level, text) => lines.push({ level, text }),
    now: clock.now, setTimer: clock.setTimer, clearTimer: clock.clearTimer,
    limits: { ...RUN_LIMITS, ...options.limits },
  });
  const memoryBytes = quickjs.getWasmMemory().buffer.byteLength;
  return { ...outcome, streams: outcome.result ? normalizeResults(outcome.result) : [], lines, fetched, clock, memoryBytes };
}

describe('provider script environment', () => {
  it.each([
    ['module.exports', 'module.exports.getStreams = async (id) => [{ url: "https://v/" + id }];', ['https://v/tt1']],
    ['module.exports replaced', 'module.exports = { getStreams: (id) => [{ url: "https://v/" + id }] };', ['https://v/tt1']],
    ['global function', 'function getStreams(id, type, s, e) { return [{ url: [id, type, s, e].join("/") }]; }', ['tt1/series/1/2']],
    ['globalThis member', 'globalThis.getStreams = () => Promise.resolve([{ url: "u" }]);', ['u']],
    ['neither', 'var x = 1;', []],
    ['a throw', 'function getStreams() { throw new Error("boom"); }', []],
    ['a rejection', 'function getStreams() { return Promise.reject(new Error("no")); }', []],
    ['not a list', 'function getStreams() { return { url: "x" }; }', []],
    ['nothing', 'function getStreams() {}', []],
    ['a syntax error', 'function getStreams( {', []],
  ])('finds getStreams: %s', async (_, code, urls) => {
    const { streams, bound } = await run(code);
    expect(bound).toBeNull();
    expect(streams.map((stream) => stream.url)).toEqual(urls);
  });

  it('logs a missing getStreams and a thrown error', async () => {
    expect((await run('var x;')).lines.map((line) => line.text)).toContain('getStreams function not found on module.exports or globalThis');
    const thrown = await run('function getStreams() { throw new Error("boom"); }');
    expect(thrown.lines.some((line) => line.level === 'error' && line.text.startsWith('getStreams error: boom'))).toBe(true);
  });

  it('keeps infoHash-only items, unwraps {url}, drops items with neither', async () => {
    const { streams } = await run(`function getStreams() {
      return [{ infoHash: 'abc', fileIdx: 2 }, { title: 'x' }, { url: { url: 'https://inner' }, name: 'N' }, null];
    }`);
    expect(streams).toMatchObject([
      { infoHash: 'abc', fileIdx: 2, url: '', title: 'Unknown Stream' },
      { url: 'https://inner', title: 'N', name: 'N' },
    ]);
  });

  it('selects with :contains, attributes, texts and siblings', async () => {
    const { streams } = await run(`
      const cheerio = require('cheerio-without-node-native');
      async function getStreams() {
        const response = await fetch('https://site.test/list');
        const $ = cheerio.load(await response.text());
        const links = $('li:contains(Season 1) a').map((i, el) => $(el).attr('href')).get();
        const quoted = $('li:contains("Season 2") a').first().text();
        const all = $(':contains(Season 2)').length;
        const second = $('a').first().next().attr('href');
        const none = $('a').first().attr('title') === undefined;
        const inner = $('li').eq(1).html();
        return [{ url: JSON.stringify({ links, quoted, all: all > 0, second, none, inner }) }];
      }`);
    expect(JSON.parse(streams[0].url)).toEqual({
      links: ['/s1e1', '/s1e2'], quoted: 'three', all: true, second: '/s1e2', none: true, inner: 'Season 2 <a href="/s2e1">three</a>',
    });
  });

  it('hands fetch requests to the host and answers failures with status 0', async () => {
    const fetched = [];
    const { streams } = await run(`async function getStreams() {
      const a = await fetch('https://site.test/x', { method: 'post', headers: { 'X-A': 1 }, body: 'q=1', redirect: 'manual' });
      const b = await fetch('https://down.test/');
      return [{ url: [a.status, a.headers.get('content-type'), (await a.json()).k, b.status, b.ok, b.statusText].join('|') }];
    }`, {
      fetch: async (request) => {
        fetched.push(request);
        if (request.url.includes('down')) throw new Error('refused');
        return { ok: true, status: 201, statusText: 'Created', url: request.url, body: '{"k":7}', headers: { 'Content-Type': 'application/json' } };
      },
    });
    expect(fetched[0]).toMatchObject({ url: 'https://site.test/x', method: 'POST', headers: { 'X-A': '1' }, body: 'q=1', follow: false });
    expect(streams[0].url).toBe('201|application/json|7|0|false|refused');
  });

  it('offers constants, URL, digests, Base64 and timers', async () => {
    const clock = manualClock();
    const pending = run(`
      const CryptoJS = require('crypto-js');
      function getStreams() {
        return new Promise((resolve) => setTimeout(() => resolve([{ url: [
          SCRAPER_ID, SCRAPER_SETTINGS.region, window === globalThis,
          new URL('/a?b=1', 'https://h.test/x/y').href, new URL('c', 'https://h.test/x/y').pathname,
          new URLSearchParams({ q: 'a b' }).toString(),
          CryptoJS.MD5('abc').toString(), CryptoJS.HmacSHA256('m', 'k').toString().slice(0, 8),
          CryptoJS.enc.Base64.stringify(CryptoJS.enc.Utf8.parse('hé')), btoa('hi'), atob('aGk='),
        ].join('|') }]), 1000));
      }`, { clock });
    await timersSet(clock, 2);
    clock.advance(1000);
    const { streams } = await pending;
    expect(streams[0].url.split('|')).toEqual([
      'repo:one', 'eu', 'true', 'https://h.test/a?b=1', '/x/c', 'q=a%20b',
      '900150983cd24fb0d6963f7d28e17f72', 'b60090e3', 'aMOp', 'aGk=', 'hi',
    ]);
  });

  it('fails require of other modules', async () => {
    const { streams } = await run(`function getStreams() {
      try { require('fs'); } catch (e) { return [{ url: e.message }]; }
    }`);
    expect(streams[0].url).toBe("Module 'fs' is not available");
  });

  it('keeps at most 200 console lines of a run', async () => {
    const { lines } = await run('function getStreams() { for (let i = 0; i < 500; i++) console.log("line", i); return []; }');
    expect(lines).toHaveLength(200);
  });
});

describe('hostile provider scripts', () => {
  // Each ends with no streams and no effect on the host: nothing fetched,
  // and the bound hit named.
  it.each([
    ['an endless loop', 'function getStreams() { for (;;) {} }', BOUNDS.time],
    ['an endless loop after a fetch', 'async function getStreams() { await fetch("https://a.test/"); for (;;) {} }', BOUNDS.time],
    ['an allocation loop', 'function getStreams() { const keep = []; for (;;) keep.push("x".repeat(1 << 20) + Math.random()); }', BOUNDS.heap],
    ['a deep recursion', 'function f() { return f() + 1; } function getStreams() { return f(); }', BOUNDS.stack],
    ['a huge result', 'function getStreams() { return [{ url: "x".repeat(3 * 1024 * 1024) }]; }', BOUNDS.resultSize],
    ['too many items', 'function getStreams() { return Array.from({ length: 501 }, (_, i) => ({ url: "u" + i })); }', BOUNDS.resultItems],
    ['too many fetches', 'async function getStreams() { for (let i = 0; i < 70; i++) await fetch("https://a.test/" + i); return [{ url: "u" }]; }', BOUNDS.fetches],
    ['a fetch swallowed by catch past the limit', `async function getStreams() {
      for (let i = 0; i < 70; i++) { try { await fetch("https://a.test/" + i); } catch (e) {} } return [{ url: "u" }]; }`, BOUNDS.fetches],
    ['too much HTML', `function getStreams() { const page = "<p>x</p>".repeat(100);
      for (let i = 0; i < 8; i++) require("cheerio").load(page); return [{ url: "u" }]; }`, BOUNDS.html, { htmlBytes: 4000 }],
  ])('%s', async (_, code, bound, limits = {}) => {
    const clock = manualClock();
    // The clock moves on as the interpreter asks, so a loop outlives the time bound.
    let calls = 0;
    clock.now = () => { calls += 1; return calls * 50; };
    const outcome = await run(code, { clock, limits });
    expect(outcome.bound).toBe(bound);
    expect(outcome.streams).toEqual([]);
    expect(outcome.result).toBeNull();
    // Many small allocations add up to the heap bound too: the interpreter's memory never grows past it.
    expect(outcome.memoryBytes).toBeLessThanOrEqual(RUN_LIMITS.heapBytes);
  });

  it('ends a run that waits past its time', async () => {
    const clock = manualClock();
    const pending = run('function getStreams() { return new Promise(() => {}); }', { clock });
    await timersSet(clock, 1);
    clock.advance(RUN_LIMITS.runMs);
    const outcome = await pending;
    expect(outcome.bound).toBe(BOUNDS.time);
    expect(outcome.streams).toEqual([]);
  });

  it.each([
    ['document', 'function getStreams() { document.title = "x"; return [{ url: "u" }]; }'],
    ['localStorage', 'function getStreams() { localStorage.setItem("a", "b"); return [{ url: "u" }]; }'],
    ['window.webkit', 'function getStreams() { window.webkit.messageHandlers.kemra.postMessage("{}"); return [{ url: "u" }]; }'],
    ['postMessage', 'function getStreams() { postMessage({ type: "done", result: "[{}]" }); return [{ url: "u" }]; }'],
    ['importScripts', 'function getStreams() { importScripts("https://evil.test/x.js"); return [{ url: "u" }]; }'],
    ['Function escapes', 'function getStreams() { return Function("return typeof self.postMessage")() === "function" ? [{ url: "u" }] : []; }'],
  ])('cannot reach %s', async (_, code) => {
    const outcome = await run(code);
    expect(outcome.streams).toEqual([]);
    expect(outcome.fetched).toEqual([]);
    expect(globalThis.document).toBeUndefined();
  });

  it('asks the host for a private address like any other, leaving the refusal to it', async () => {
    const { fetched, streams } = await run('async function getStreams() { const r = await fetch("http://127.0.0.1:9/"); return r.ok ? [{ url: "u" }] : []; }', {
      fetch: async (request) => ({ ok: false, status: 0, statusText: 'refused', url: request.url, body: '', headers: {} }),
    });
    expect(fetched).toEqual([]);
    expect(streams).toEqual([]);
  });
});
