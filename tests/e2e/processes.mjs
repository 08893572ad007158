// Child processes of the end-to-end tests, and fresh XDG folders for them.
import { spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

/** A temporary home with its own XDG folders, so a run never touches the user's files. */
export function freshHome() {
  const home = mkdtempSync(join(tmpdir(), 'kemra-e2e-'));
  const env = { HOME: home };
  for (const name of ['XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME', 'XDG_STATE_HOME', 'XDG_RUNTIME_DIR']) {
    const folder = join(home, name);
    mkdirSync(folder, { recursive: true });
    chmodSync(folder, 0o700);
    env[name] = folder;
  }
  return { home, env };
}

export function start(command, args, env, output = []) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.stdout.on('data', (chunk) => output.push(chunk.toString()));
  child.stderr.on('data', (chunk) => output.push(chunk.toString()));
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return child;
}

// Every process below `pid` (kemra's web and network processes, the app the
// driver started).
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

/** Stops a child and waits until it and everything it started have ended. */
export async function stopTree(child) {
  const below = descendants(child.pid);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  await child.exited;
  for (const pid of await waitGone(below, 10_000)) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
  await waitGone(below, 5_000);
}

/**
 * Removes a temporary home. A helper process of the web view may still be
 * finishing a write into its caches, so removal is retried, and a leftover
 * folder under the temporary directory is not a test failure.
 */
export function removeHome(home) {
  try {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch (error) {
    console.warn(`could not remove ${home}: ${error.message}`);
  }
}

/** Live (not zombie) mpv processes whose control socket lies in the folder, its name containing `socketName`. */
export function mpvProcesses(runtimeFolder, socketName = '') {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const argv = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      if (/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${entry}/stat`, 'utf8'))) continue;
      if (argv.some((arg) => arg.startsWith('--input-ipc-server=') && arg.includes(runtimeFolder) && arg.includes(socketName)))
        found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}
