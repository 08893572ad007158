// Drives the real kemra executable through WebKitWebDriver. The app lets the
// driver attach only when KEMRA_TEST_AUTOMATION=1 (a test-only switch).
// Every request has a time-out: without automation the driver's session call
// would hang.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freshHome, removeHome, start, stopTree } from './processes.mjs';

const REQUEST_TIMEOUT_MS = 30_000;

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function request(base, method, path, body, timeoutMs = REQUEST_TIMEOUT_MS, step = body?.value) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body ? { 'Content-Type': 'application/json' } : undefined,
    body: body ? JSON.stringify(body) : undefined,
    signal: AbortSignal.timeout(timeoutMs),
  }).catch((error) => {
    if (error.name !== 'TimeoutError') throw error;
    // Name the request, so a failure says which step the page stopped answering.
    throw new Error(`${method} ${path}${step ? ` (${step})` : ''}: no answer within ${timeoutMs} ms`);
  });
  const data = await response.json();
  if (!response.ok) {
    throw new Error(`${method} ${path}: ${response.status} ${JSON.stringify(data.value ?? data)}`);
  }
  return data.value;
}

async function waitFor(check, { timeoutMs = 20_000, intervalMs = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await new Promise((r) => setTimeout(r, intervalMs));
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
}

/** The program's version, as the build gives it to the executable. */
export function programVersion() {
  const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
  const found = /project\(kemra VERSION ([0-9.]+)/.exec(readFileSync(join(root, 'CMakeLists.txt'), 'utf8'));
  if (!found) throw new Error('no program version in CMakeLists.txt');
  return found[1];
}

/**
 * Writes page local storage items into a profile before its first start, in
 * the web view's own store (one SQLite table, values as UTF-16LE text).
 */
export function seedLocalStorage(xdg, items) {
  const folder = join(xdg.XDG_DATA_HOME, 'com.kemra.app', 'webkit', 'localstorage');
  mkdirSync(folder, { recursive: true });
  const rows = Object.entries(items).map(([key, value]) =>
    `('${key.replaceAll("'", "''")}', X'${Buffer.from(String(value), 'utf16le').toString('hex')}')`);
  execFileSync('sqlite3', [join(folder, 'kemra_localhost_0.localstorage'),
    'CREATE TABLE IF NOT EXISTS ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL);'
    + `INSERT INTO ItemTable (key, value) VALUES ${rows.join(', ')};`]);
}

/** The one variable through which a test run moves outside services, when there are any to move. */
const endpointsEnv = (endpoints) =>
  (Object.keys(endpoints).length > 0 ? { KEMRA_TEST_ENDPOINTS: JSON.stringify(endpoints) } : {});

/**
 * A request of a driven session: one the driver no longer knows (the browser
 * exited, or the web process of its page died) says so with the last output
 * the browser and its driver printed.
 */
const sessionRequester = (lastOutput) => (...args) => request(...args).catch((error) => {
  if (!/invalid session id/.test(error.message)) throw error;
  throw new Error(`${error.message}\n--- the driven session is gone; the last output of the program and its driver ---\n${lastOutput()}`);
});

/** The last `chars` characters a browser and its driver printed. */
const outputTail = (driverLog) => (chars = 4_000) => driverLog.join('').slice(-chars);

/** What both kinds of driven window share: scripts in the page, elements by selector, screenshots. */
function sessionHelpers(send, base, sessionPath) {
  const execute = (fn, ...fnArgs) =>
    send(base, 'POST', `${sessionPath}/execute/async`, {
      script: `const done = arguments[arguments.length - 1];
        (${fn.toString()})(...Array.prototype.slice.call(arguments, 0, -1))
          .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error?.message ?? error) }));`,
      args: fnArgs,
    }, REQUEST_TIMEOUT_MS, fn.toString().replace(/\s+/g, ' ').slice(0, 100)).then((result) => {
      if (!result.ok) throw new Error(result.error);
      return result.value;
    });

  const findElement = async (selector) => {
    const found = await send(base, 'POST', `${sessionPath}/element`, { using: 'css selector', value: selector });
    return Object.values(found)[0];
  };

  // The page as the driver sees it, as PNG bytes.
  const screenshot = async () => Buffer.from(await send(base, 'GET', `${sessionPath}/screenshot`), 'base64');

  return { execute, findElement, screenshot };
}

/**
 * Starts kemra under WebKitWebDriver with fresh XDG folders (`prepare(xdg)` runs
 * first, with the folders' environment). Resolves with a
 * session offering `execute(fn, ...args)` (an async function run in the page)
 * and `close()`. `reuse` ({home, xdg} of an earlier session) starts in that
 * session's folders, which `close()` then leaves for the caller to remove
 * (`removeHome`); `keepHome` keeps a fresh session's folders the same way.
 * A fresh profile has seen the current version's what's-new panel, so that it
 * does not cover the window; `whatsNewSeen: false` starts as a first start does.
 * `endpoints` ({ tvmaze: url, ... }) points outside services at loopback fakes.
 */
export async function startKemra({ binary, env = {}, endpoints = {}, args = [], prepare = () => {}, reuse, keepHome = false, whatsNewSeen = true }) {
  const { home, env: xdg } = reuse ? { home: reuse.home, env: reuse.xdg } : freshHome();
  if (!reuse && whatsNewSeen) seedLocalStorage(xdg, { kemra_last_version: programVersion() });
  // Lets a test put files in place (a settings file, a database) before the start.
  prepare(xdg);
  const port = await freePort();
  const driverLog = [];
  const driver = start('WebKitWebDriver', [`--port=${port}`],
    { ...process.env, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11', ...xdg, KEMRA_TEST_AUTOMATION: '1', ...endpointsEnv(endpoints), ...env },
    driverLog);
  const base = `http://127.0.0.1:${port}`;

  const cleanup = async () => {
    await stopTree(driver);
    if (!reuse && !keepHome) removeHome(home);
  };

  try {
    await waitFor(() => request(base, 'GET', '/status', undefined, 2_000).then((v) => v?.ready), {
      what: 'WebKitWebDriver',
    });
    const session = await request(base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } },
      },
    });
    const sessionPath = `/session/${session.sessionId}`;
    const lastOutput = outputTail(driverLog);
    const send = sessionRequester(lastOutput);
    const { execute, findElement, screenshot } = sessionHelpers(send, base, sessionPath);

    // Pointer input actions of one mouse, run by the driver.
    const pointerActions = (actions) => send(base, 'POST', `${sessionPath}/actions`, {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
    });

    // A real pointer click on the first element matching a CSS selector.
    const click = async (selector) => {
      const element = await findElement(selector);
      await send(base, 'POST', `${sessionPath}/element/${element}/click`, {});
    };

    // A real right-button click in the middle of the first element matching a CSS selector.
    const contextClick = async (selector) => {
      const origin = { 'element-6066-11e4-a52e-4f735466cecf': await findElement(selector) };
      await pointerActions([
        { type: 'pointerMove', origin, x: 0, y: 0 },
        { type: 'pointerDown', button: 2 },
        { type: 'pointerUp', button: 2 },
      ]);
    };

    // Real key presses typing `text` into the first element matching a selector.
    const type = async (selector, text) => {
      const element = await findElement(selector);
      await send(base, 'POST', `${sessionPath}/element/${element}/value`, { text });
    };

    // A real pointer move to (x, y) of the viewport.
    const moveMouse = (x, y) => pointerActions([{ type: 'pointerMove', origin: 'viewport', x, y }]);

    // A left click `dx` pixels right of an element's centre (negative: left of it).
    const clickAt = async (selector, dx = 0) => {
      const origin = { 'element-6066-11e4-a52e-4f735466cecf': await findElement(selector) };
      await pointerActions([
        { type: 'pointerMove', origin, x: Math.round(dx), y: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ]);
    };

    // A left double click `dx` pixels right of an element's centre, both clicks
    // in one request so a busy machine cannot pull them apart.
    const doubleClickAt = async (selector, dx = 0) => {
      const origin = { 'element-6066-11e4-a52e-4f735466cecf': await findElement(selector) };
      const press = [{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }];
      await pointerActions([{ type: 'pointerMove', origin, x: Math.round(dx), y: 0 }, ...press, ...press]);
    };

    // A real drag from the middle of one element to the middle of another while
    // `key` (a WebDriver key value, e.g. '\uE009' for Control; null for none)
    // is held: the key and the pointer are two input sources of one request.
    const dragWithKey = async (key, fromSelector, toSelector) => {
      const from = { 'element-6066-11e4-a52e-4f735466cecf': await findElement(fromSelector) };
      const to = { 'element-6066-11e4-a52e-4f735466cecf': await findElement(toSelector) };
      const pointer = [
        { type: 'pointerMove', origin: from, x: 0, y: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerMove', origin: from, x: 0, y: 8, duration: 100 },
        { type: 'pointerMove', origin: to, x: 0, y: 0, duration: 300 },
        { type: 'pointerMove', origin: to, x: 0, y: 2, duration: 100 },
        { type: 'pointerUp', button: 0 },
        { type: 'pause', duration: 0 },
      ];
      const keys = key
        ? [{ type: 'keyDown', value: key }, ...pointer.slice(1, -1).map(() => ({ type: 'pause', duration: 0 })), { type: 'keyUp', value: key }]
        : pointer.map(() => ({ type: 'pause', duration: 0 }));
      await send(base, 'POST', `${sessionPath}/actions`, {
        actions: [
          { type: 'key', id: 'keyboard', actions: keys },
          { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: pointer },
        ],
      });
    };

    // The computed value of a CSS property of the first element matching a selector, as the driver reads it.
    const cssValue = async (selector, property) => {
      const element = await findElement(selector);
      return send(base, 'GET', `${sessionPath}/element/${element}/css/${encodeURIComponent(property)}`);
    };

    // A real key press (down and up) through the driver's input actions.
    const pressKey = (key) =>
      send(base, 'POST', `${sessionPath}/actions`, {
        actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
      });

    // Real keys held together (a modifier first, as for Shift+Tab), released in reverse order.
    const pressChord = (...keys) =>
      send(base, 'POST', `${sessionPath}/actions`, {
        actions: [{
          type: 'key',
          id: 'keyboard',
          actions: [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))],
        }],
      });

    const close = async () => {
      // Deleting the session closes the app's window; an app that already
      // exited leaves nothing to delete, which is fine here.
      await send(base, 'DELETE', sessionPath, undefined, 10_000).catch(() => {});
      await cleanup();
      // Whatever a failure said, the program's own word that its web engine died beneath it.
      const engineGone = /^.*the web process of .+ stopped.*$/m.exec(lastOutput(Infinity));
      if (engineGone) console.log(engineGone[0]);
    };

    return {
      execute, click, clickAt, doubleClickAt, moveMouse, contextClick, dragWithKey, type, cssValue, pressKey, pressChord, screenshot, close, home, xdg,
      driverLog,
      lastOutput,
      waitFor,
    };
  } catch (error) {
    await cleanup();
    throw new Error(`${error?.message ?? error}\n--- driver output ---\n${driverLog.join('')}`, { cause: error });
  }
}

// Debian's small browser of the same engine: a phone's browser stands in for
// nothing more than a web view with its own profile and window.
const MINI_BROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

/**
 * Opens `url` in a browser window of a phone's size, driven by a second
 * WebKitWebDriver of its own (beside the one of `startKemra`). Taps are real
 * pointer clicks through the driver.
 */
export async function startBrowser(url, { width = 412, height = 860 } = {}) {
  const { home, env: xdg } = freshHome();
  const port = await freePort();
  const driverLog = [];
  const driver = start('WebKitWebDriver', [`--port=${port}`],
    { ...process.env, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11', ...xdg }, driverLog);
  const base = `http://127.0.0.1:${port}`;
  const cleanup = async () => {
    await stopTree(driver);
    removeHome(home);
  };
  try {
    await waitFor(() => request(base, 'GET', '/status', undefined, 2_000).then((v) => v?.ready), { what: 'the browser driver' });
    const session = await request(base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: MINI_BROWSER, args: ['--automation'] } } },
    });
    const sessionPath = `/session/${session.sessionId}`;
    const send = sessionRequester(outputTail(driverLog));
    const { execute, findElement, screenshot } = sessionHelpers(send, base, sessionPath);
    await send(base, 'POST', `${sessionPath}/window/rect`, { width, height }).catch(() => {});
    const open = (address) => send(base, 'POST', `${sessionPath}/url`, { url: address });
    await open(url);

    const click = async (selector) => {
      const element = await findElement(selector);
      await send(base, 'POST', `${sessionPath}/element/${element}/click`, {});
    };
    const close = async () => {
      await send(base, 'DELETE', sessionPath, undefined, 10_000).catch(() => {});
      await cleanup();
    };
    return { execute, click, open, screenshot, close, driverLog, waitFor };
  } catch (error) {
    await cleanup();
    throw new Error(`${error?.message ?? error}\n--- browser driver output ---\n${driverLog.join('')}`, { cause: error });
  }
}

export { waitFor, removeHome };

/** A native command called from inside the page (pass its source to `execute`). */
export const postFromPage = async (cmd, args = {}) =>
  JSON.parse(await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })));

/** A native command called from inside the page (pass its source to `execute`): { ok, value } or { ok: false, error }. */
export async function commandOutcome(cmd, args) {
  try {
    const answer = await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args }));
    return { ok: true, value: JSON.parse(answer) };
  } catch (error) {
    return { ok: false, error: String(error?.message ?? error) };
  }
}

/**
 * Runs in the page (pass it to `execute` with the arguments): native events
 * named in `handlers` ({ handler id: event name }) are kept, as { name, payload },
 * in window[store] instead of reaching the page's own listeners.
 */
export async function recordNativeEvents(store, handlers) {
  const ipc = window.__KEMRA_IPC__;
  window[store] = [];
  const original = ipc.deliver;
  ipc.deliver = (id, text) => {
    if (handlers[id]) window[store].push({ name: handlers[id], payload: JSON.parse(text).payload });
    else original(id, text);
  };
  for (const [handler, event] of Object.entries(handlers)) {
    await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({
      cmd: 'plugin:event|listen', args: { event, target: { kind: 'Any' }, handler: Number(handler) },
    }));
  }
  return true;
}

/** Calls a command from the page; answers {answer} or {error} with the error's text. */
export const callFromPage = async (app, cmd, args) => {
  const outcome = await app.execute(commandOutcome, cmd, args);
  return outcome.ok ? { answer: outcome.value } : { error: outcome.error };
};

/** A main player property read in the page; a failed read answers "error: " and the reason. */
export const playerProperty = (app, name) => app.execute(async (wanted) => {
  try {
    const answer = await window.mpv.getProperty(wanted);
    return answer && typeof answer === 'object' && 'data' in answer ? answer.data : answer;
  } catch (error) {
    return `error: ${error?.message ?? error}`;
  }
}, name);

/**
 * The source of a page function running [kind, query, values] statements on
 * the library ("select" or "execute"), answering their results in order.
 */
export const sqlInPage = (statements) => `async () => {
  const post = ${postFromPage.toString()};
  const answers = [];
  for (const [kind, query, values] of ${JSON.stringify(statements)}) {
    answers.push(await post('plugin:sql|' + kind, { db: 'sqlite:kemra.db', query, values }));
  }
  return answers;
}`;

/** Keeps a PNG under KEMRA_E2E_SCREENSHOTS (else ./screenshots); answers its path. */
export function keepScreenshot(name, png) {
  const folder = process.env.KEMRA_E2E_SCREENSHOTS ?? join(process.cwd(), 'screenshots');
  mkdirSync(folder, { recursive: true });
  const file = join(folder, name);
  writeFileSync(file, png);
  return file;
}

/**
 * Keeps a PNG of the whole X display, video included (the driver's screenshot
 * holds only the web view, which lets the video beneath show through as
 * black); answers its path.
 */
export function keepDisplayScreenshot(name) {
  const folder = process.env.KEMRA_E2E_SCREENSHOTS ?? join(process.cwd(), 'screenshots');
  mkdirSync(folder, { recursive: true });
  const file = join(folder, name);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'x11grab', '-draw_mouse', '0', '-i', process.env.DISPLAY ?? ':0',
    '-frames:v', '1', file]);
  return file;
}

/** Writes the app's settings file (settings, sources) before it starts; pass to `prepare`. */
export const withSettingsFile = (content) => (xdg) => {
  const folder = join(xdg.XDG_DATA_HOME, 'com.kemra.app');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, '.settings.dat'), JSON.stringify(content));
};

/** Waits for the page, then until the native bulk writers answer (the DVR start-up hands them the pool). */
export async function waitForBulkWriters(app, { timeoutMs } = {}) {
  await app.waitFor(() => app.execute(async () => Boolean(window.__kemraAutomation)), { what: 'the page' });
  await app.waitFor(() => app.execute(`async () => {
    const post = ${postFromPage.toString()};
    return post('bulk_upsert_categories', { categories: [] }).then(() => true, () => false);
  }`), { what: 'the native bulk writers', ...(timeoutMs ? { timeoutMs } : {}) });
}

/** Waits until the page has made the library's schema (its views exist), and with `appRoot` the app root's hook. */
export function waitForLibrarySchema(app, { appRoot = false } = {}) {
  return app.waitFor(() => app.execute(`async () => {
    const post = ${postFromPage.toString()};
    const views = await post('plugin:sql|select', {
      db: 'sqlite:kemra.db', query: "SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'view'", values: [],
    });
    return views[0].n >= 2 && (${appRoot} === false || Boolean(window.__kemraAutomation?.appRoot));
  }`), { what: appRoot ? 'the library schema and the app root' : 'the library schema', timeoutMs: 60_000 });
}
