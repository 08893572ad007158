// Starts the real kemra executable and checks its start-up from outside: the
// log lines it writes, and that a page command without a handler answers
// "Command {} not found" over the real bridge (driven by WebKitWebDriver).
// Usage: node startup.mjs <path to kemra>. Needs a display and a session bus;
// exits 77 (skipped) without a display.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, chmodSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const SKIP = 77;
const kemra = process.argv[2];
if (!kemra) {
  console.error('usage: node startup.mjs <kemra>');
  process.exit(2);
}
if (!process.env.DISPLAY) {
  console.log('no display: skipped');
  process.exit(SKIP);
}

const root = mkdtempSync(join(tmpdir(), 'kemra-e2e-'));
const failures = [];
const children = new Set();

function check(condition, message) {
  if (!condition) failures.push(message);
}

// Fresh XDG folders: the run never touches the user's settings or logs.
function environment(extra = {}) {
  const env = { ...process.env, HOME: root, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11' };
  delete env.KEMRA_TEST_AUTOMATION;
  Object.assign(env, extra);
  for (const name of ['XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME', 'XDG_RUNTIME_DIR']) {
    const folder = join(root, name);
    mkdirSync(folder, { recursive: true });
    chmodSync(folder, 0o700);
    env[name] = folder;
  }
  return env;
}

function start(command, args, env) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'ignore', 'inherit'] });
  children.add(child);
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  child.exited.then(() => children.delete(child));
  return child;
}

// Every process below `pid` (kemra's web and network processes, the
// browser the driver started).
function descendants(pid) {
  const found = [];
  let tasks = [];
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return found;
  }
  for (const task of tasks) {
    let children = '';
    try {
      children = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8');
    } catch {
      continue;
    }
    for (const child of children.split(/\s+/).filter(Boolean).map(Number)) found.push(child, ...descendants(child));
  }
  return found;
}

function running(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

async function waitGone(pids, limitMs) {
  const deadline = Date.now() + limitMs;
  while (pids.some(running) && Date.now() < deadline) await sleep(50);
  return pids.filter(running);
}

// Stops a child and waits until it and everything it started has ended, so the
// temporary folders are no longer in use.
async function stop(child) {
  const below = descendants(child.pid);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  await child.exited;
  for (const pid of await waitGone(below, 10000)) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
  await waitGone(below, 5000);
}

function logText(env) {
  try {
    return readFileSync(join(env.XDG_DATA_HOME, 'com.kemra.app', 'logs', 'kemra.log'), 'utf8');
  } catch {
    return '';
  }
}

// Polls until every line is in the log, or the limit passes.
async function waitForLog(env, lines, limitMs = 30000) {
  const deadline = Date.now() + limitMs;
  while (Date.now() < deadline) {
    const text = logText(env);
    if (lines.every((line) => text.includes(line))) return text;
    await sleep(100);
  }
  return logText(env);
}

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

async function request(url, method, body, timeoutMs = 30000) {
  const response = await fetch(url, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  return response.json();
}

async function startupLogLines() {
  const env = environment();
  const app = start(kemra, ['--startup-tray'], env);
  const expected = [
    '[Tray] Started via Windows startup; running hidden in the system tray.',
    '[LogoCache] Logo cache state initialized',
    '[remote-server] Phone Remote disabled in settings; not starting server',
    'Kemra 2.5.6 started',
  ];
  const text = await waitForLog(env, expected);
  for (const line of expected) check(text.includes(line), `kemra.log lacks "${line}"`);
  await stop(app);
}

async function unboundCommandIsNotFound() {
  const env = environment({ KEMRA_TEST_AUTOMATION: '1' });
  const port = await freePort();
  const driver = start('WebKitWebDriver', [`--port=${port}`], env);
  const base = `http://127.0.0.1:${port}`;
  try {
    const deadline = Date.now() + 10000;
    while (true) {
      try {
        await request(`${base}/status`, 'GET', undefined, 1000);
        break;
      } catch (error) {
        if (Date.now() > deadline) throw error;
        await sleep(100);
      }
    }
    const session = await request(`${base}/session`, 'POST', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: kemra, args: ['--automation'] } } },
    });
    const id = session.value?.sessionId;
    check(Boolean(id), `no WebDriver session: ${JSON.stringify(session)}`);
    if (!id) return;

    const invoke = async (cmd, args) => {
      const script =
        'const done = arguments[arguments.length - 1];' +
        'window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd: arguments[0], args: arguments[1] }))' +
        '.then((answer) => done({ answer }), (error) => done({ error: String(error && error.message || error) }));';
      const result = await request(`${base}/session/${id}/execute/async`, 'POST', { script, args: [cmd, args] });
      return result.value;
    };

    const echo = await invoke('e2e_echo_sync', { value: 5 });
    check(echo?.answer === '5', `the bridge does not answer: ${JSON.stringify(echo)}`);
    for (const name of ['mpv_load', 'init_dvr']) {
      const answer = await invoke(name, { url: 'http://127.0.0.1:1/' });
      check(answer?.error === `Command ${name} not found`, `${name} answered ${JSON.stringify(answer)}`);
    }
    await request(`${base}/session/${id}`, 'DELETE').catch(() => {});
  } finally {
    await stop(driver);
  }
}

try {
  await startupLogLines();
  await unboundCommandIsNotFound();
} catch (error) {
  failures.push(String(error?.stack ?? error));
} finally {
  await Promise.all([...children].map(stop));
  rmSync(root, { recursive: true, force: true });
}

if (failures.length) {
  for (const failure of failures) console.error(`FAIL: ${failure}`);
  process.exit(1);
}
console.log('start-up end to end: ok');
