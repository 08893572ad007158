import { describe, expect, it } from 'vitest';
import { setInvokeImplementation } from './core.js';
import Database from './sql.js';
import { DEFAULT_MAX_BODY_BYTES, fetch } from './http.js';
import { getCredential, credentialsAvailable } from './credentials.js';
import { readFile, writeFile } from './fs.js';
import { toBase64 } from './bytes.js';
import * as dialog from './dialog.js';

// A fake of the native side: records every call and answers from a table of
// handlers (a handler may return a promise, or throw the native error text).
function fakeNative(handlers) {
  const calls = [];
  setInvokeImplementation(async (cmd, args) => {
    const plain = JSON.parse(JSON.stringify(args ?? {}));
    calls.push({ cmd, args: plain });
    const handler = handlers[cmd];
    if (!handler) throw `Command ${cmd} not found`;
    return handler(plain);
  });
  return calls;
}

describe('the SQL wrapper', () => {
  it('binds undefined as NULL, booleans as 0/1, dates and objects as text', async () => {
    const calls = fakeNative({
      'plugin:sql|load': ({ db }) => db,
      'plugin:sql|execute': () => ({ rowsAffected: 1, lastInsertId: 7 }),
    });
    const db = await Database.load('sqlite:kemra.db');
    const when = new Date(Date.UTC(2024, 0, 2, 3, 4, 5));
    await expect(db.execute('INSERT INTO t VALUES ($1, $2, $3, $4, $5, $6)',
      [undefined, true, false, when, [1, 'a'], { k: null }])).resolves.toEqual({ rowsAffected: 1, lastInsertId: 7 });
    expect(calls[1].args).toEqual({
      db: 'sqlite:kemra.db',
      query: 'INSERT INTO t VALUES ($1, $2, $3, $4, $5, $6)',
      values: [null, 1, 0, '2024-01-02T03:04:05.000Z', '[1,"a"]', '{"k":null}'],
    });
  });

  it('pins a transaction\'s statements to its id and passes errors on as they are', async () => {
    const calls = fakeNative({
      'plugin:sql|load': ({ db }) => db,
      'plugin:sql|begin': () => 4,
      'plugin:sql|execute': ({ transactionId }) => {
        if (transactionId === 4) throw 'SQL execute failed: UNIQUE constraint failed: t.id (code 1555)';
        return { rowsAffected: 0, lastInsertId: 0 };
      },
      'plugin:sql|rollback': () => null,
    });
    const db = await Database.load('sqlite:kemra.db');
    const tx = await db.beginTransaction();
    await expect(tx.execute('INSERT INTO t VALUES ($1)', [1]))
      .rejects.toBe('SQL execute failed: UNIQUE constraint failed: t.id (code 1555)');
    await tx.rollback();
    expect(calls.map((c) => [c.cmd, c.args.transactionId])).toEqual([
      ['plugin:sql|load', undefined], ['plugin:sql|begin', undefined],
      ['plugin:sql|execute', 4], ['plugin:sql|rollback', 4],
    ]);
  });
});

describe('the HTTP wrapper', () => {
  it('answers a Response-like object with headers, text, json and bytes', async () => {
    const calls = fakeNative({
      'plugin:http|fetch': () => ({
        status: 200, statusText: 'OK', url: 'http://provider.test/final',
        headers: [['Content-Type', 'application/json'], ['X-Multi', 'a'], ['X-Multi', 'b']],
        body: '{"ok":true,"name":"é"}',
      }),
    });
    const response = await fetch('http://provider.test/start', {
      method: 'POST', headers: { 'X-Token': 'abc' }, body: new URLSearchParams({ a: '1', b: 'x y' }),
      timeout: 5000, maxRedirections: 3,
    });
    expect(response.ok).toBe(true);
    expect(response.url).toBe('http://provider.test/final');
    expect(response.redirected).toBe(true);
    expect(response.headers.get('x-multi')).toBe('a, b');
    await expect(response.json()).resolves.toEqual({ ok: true, name: 'é' });
    // Text that came as text gives the same bytes back as UTF-8.
    expect(Array.from(new Uint8Array(await response.arrayBuffer())))
      .toEqual(Array.from(new TextEncoder().encode('{"ok":true,"name":"é"}')));

    const { args } = calls[0];
    expect(args.body).toBe('a=1&b=x+y');
    expect(args.headers).toEqual([['x-token', 'abc'], ['content-type', 'application/x-www-form-urlencoded;charset=UTF-8']]);
    expect(args).toMatchObject({ method: 'POST', timeout: 5000, maxRedirections: 3 });
    expect(typeof args.rid).toBe('string');
  });

  it('passes the body limit it is given, and 64 MiB when given none', async () => {
    const calls = fakeNative({ 'plugin:http|fetch': () => ({ status: 200, url: 'http://x.test/', headers: [], body: '' }) });
    await fetch('http://x.test/');
    await fetch('http://x.test/', { maxBodyBytes: 8 * 1024 * 1024 });
    await fetch('http://x.test/', { maxBodyBytes: 4096, stream: true });
    expect(DEFAULT_MAX_BODY_BYTES).toBe(64 * 1024 * 1024);
    expect(calls.map((c) => c.args.maxBodyBytes)).toEqual([64 * 1024 * 1024, 8 * 1024 * 1024, 4096]);
  });

  it('sends and receives bytes as base64', async () => {
    const sent = new Uint8Array([0, 255, 128, 7]);
    const calls = fakeNative({
      'plugin:http|fetch': () => ({ status: 200, url: 'http://x.test/', headers: [], bodyBase64: toBase64(new Uint8Array([1, 2, 250])) }),
    });
    const response = await fetch('http://x.test/', { method: 'PUT', body: sent });
    expect(calls[0].args.bodyBase64).toBe(toBase64(sent));
    expect(calls[0].args.body).toBeUndefined();
    expect(Array.from(new Uint8Array(await response.arrayBuffer()))).toEqual([1, 2, 250]);
  });

  it('rejects with an AbortError and cancels the native request', async () => {
    let finish;
    const calls = fakeNative({
      'plugin:http|fetch': () => new Promise((resolve, reject) => { finish = reject; }),
      'plugin:http|fetch_cancel': () => { finish('HTTP request cancelled'); return null; },
    });
    const controller = new AbortController();
    const pending = fetch('http://slow.test/', { signal: controller.signal });
    await Promise.resolve();
    controller.abort();
    const error = await pending.catch((e) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error.name).toBe('AbortError');
    expect(calls.map((c) => c.cmd)).toEqual(['plugin:http|fetch', 'plugin:http|fetch_cancel']);
    expect(calls[1].args.rid).toBe(calls[0].args.rid);

    const already = new AbortController();
    already.abort();
    await expect(fetch('http://slow.test/', { signal: already.signal })).rejects.toMatchObject({ name: 'AbortError' });
    expect(calls).toHaveLength(2);
  });

  it('rejects a network failure with an Error carrying the shell\'s text', async () => {
    fakeNative({ 'plugin:http|fetch': () => { throw 'HTTP request failed: Could not resolve host: nowhere.test'; } });
    const error = await fetch('http://nowhere.test/').catch((e) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error.name).toBe('Error');
    expect(error.message).toBe('HTTP request failed: Could not resolve host: nowhere.test');
  });

  it('streams the body through a channel, bytes first, then the end', async () => {
    const calls = fakeNative({
      'plugin:http|fetch': ({ channel }) => {
        const id = Number(channel.split(':')[1]);
        // Chunks may arrive before the page has the head.
        window.__KEMRA_IPC__.deliverBytes(id, toBase64(new TextEncoder().encode('#EXTM3U\n')));
        setTimeout(() => {
          window.__KEMRA_IPC__.deliverBytes(id, toBase64(new TextEncoder().encode('#EXTINF:-1,One\n')));
          window.__KEMRA_IPC__.deliver(id, JSON.stringify({ end: true }));
        }, 0);
        return { status: 200, url: 'http://x.test/list.m3u', headers: [['Content-Length', '23']] };
      },
    });
    const response = await fetch('http://x.test/list.m3u', { stream: true });
    expect(calls[0].args.channel).toMatch(/^__CHANNEL__:\d+$/);
    expect(response.headers.get('content-length')).toBe('23');
    const chunks = [];
    const reader = response.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(new TextDecoder().decode(value));
    }
    expect(chunks).toEqual(['#EXTM3U\n', '#EXTINF:-1,One\n']);
  });

  it('errors a stream the native side ended with an error', async () => {
    fakeNative({
      'plugin:http|fetch': ({ channel }) => {
        const id = Number(channel.split(':')[1]);
        setTimeout(() => window.__KEMRA_IPC__.deliver(id, JSON.stringify({ error: 'HTTP request failed: Operation too slow' })), 0);
        return { status: 200, url: 'http://x.test/', headers: [] };
      },
    });
    const response = await fetch('http://x.test/', { stream: true });
    await expect(response.text()).rejects.toThrow('HTTP request failed: Operation too slow');
  });
});

describe('the other wrappers', () => {
  it('reads and writes file bytes as base64', async () => {
    const stored = {};
    fakeNative({
      'plugin:fs|write_file': ({ path, data }) => { stored[path] = data; return null; },
      'plugin:fs|read_file': ({ path }) => stored[path],
    });
    const bytes = new Uint8Array(300).map((_, i) => i % 256);
    await writeFile('cache/blob.bin', bytes, { baseDir: 'AppCache' });
    expect(Array.from(await readFile('cache/blob.bin', { baseDir: 'AppCache' }))).toEqual(Array.from(bytes));
  });

  it('answers null for a missing credential and names the vault state', async () => {
    fakeNative({
      'plugin:credentials|get': () => null,
      'plugin:credentials|available': () => ({ available: false, state: 'locked' }),
    });
    await expect(getCredential('tmdbApiKey')).resolves.toBeNull();
    await expect(credentialsAvailable()).resolves.toEqual({ available: false, state: 'locked' });
  });

  it('sends dialog options flat, a title given as text included', async () => {
    const calls = fakeNative({ 'plugin:dialog|ask': () => true, 'plugin:dialog|open': () => null });
    await expect(dialog.ask('Delete?', 'Delete Source')).resolves.toBe(true);
    await dialog.open({ filters: [{ name: 'JSON', extensions: ['json'] }] });
    expect(calls[0].args).toEqual({ message: 'Delete?', title: 'Delete Source' });
    expect(calls[1].args).toEqual({ multiple: false, directory: false, filters: [{ name: 'JSON', extensions: ['json'] }] });
  });
});
