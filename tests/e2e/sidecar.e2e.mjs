// End to end: with the sidecar engine chosen, the real program plays a
// loopback clip in an mpv process of its own drawn into the main window; a
// page reload keeps that one process, and quitting ends it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { keepDisplayScreenshot, startKemra, withSettingsFile } from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';

const binary = process.env.KEMRA_BINARY;

// The mpv processes whose socket lies in this run's runtime folder.
function sidecarProcesses(runtimeFolder) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const argv = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (/^\d+ \(.*\) Z/.test(stat)) continue;
      if (argv.some((arg) => arg.startsWith('--input-ipc-server=') && arg.includes(runtimeFolder))) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// Runs in the page: collects the player events of interest into window.__sidecarEvents.
async function collectPlayerEvents() {
  const ipc = window.__KEMRA_IPC__;
  const post = (cmd, args = {}) =>
    window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
  window.__sidecarEvents = [];
  const handlers = { 910001: 'mpv-status', 910002: 'mpv-ready', 910003: 'mpv-error' };
  const original = ipc.deliver;
  ipc.deliver = (id, text) => {
    if (handlers[id]) window.__sidecarEvents.push({ name: handlers[id], payload: JSON.parse(text).payload });
    else original(id, text);
  };
  for (const [handler, event] of Object.entries(handlers))
    await post('plugin:event|listen', { event, target: { kind: 'Any' }, handler: Number(handler) });
  return true;
}

async function call(cmd, args) {
  try {
    const answer = await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args }));
    return { ok: true, value: JSON.parse(answer) };
  } catch (error) {
    return { ok: false, error: String(error?.message ?? error) };
  }
}

test('the sidecar engine plays in its own mpv process, kept over a reload and ended on quit', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['alpha'], seconds: 120 });
  // Xvfb has no GPU: mpv draws in software.
  const app = await startKemra({
    binary, prepare: withSettingsFile({ settings: { playerEngine: 'sidecar', mpvParams: '--vo=x11\n--ao=null' } }),
  });
  const runtime = app.xdg.XDG_RUNTIME_DIR;
  let pids = [];
  try {
    // The page starts the player itself once its settings are loaded.
    await app.waitFor(async () => sidecarProcesses(runtime).length > 0, { what: 'the page starting mpv', timeoutMs: 30_000 });
    await app.waitFor(() => app.execute(collectPlayerEvents), { what: 'the page listening to player events' });
    assert.deepEqual(await app.execute(call, 'init_mpv', { args: [] }), { ok: true, value: null });
    pids = sidecarProcesses(runtime);
    assert.equal(pids.length, 1, `one mpv process, found ${pids}`);

    assert.deepEqual(await app.execute(call, 'mpv_load', { url: media.clipUrl('alpha') }), { ok: true, value: null });
    assert.deepEqual(await app.execute(call, 'mpv_play', {}), { ok: true, value: null });
    await app.waitFor(() => app.execute(async () => window.__sidecarEvents.some(
      (e) => e.name === 'mpv-status' && e.payload.playing === true && e.payload.coreIdle === false && e.payload.position > 0.5)),
    { what: 'an mpv-status with playing true and coreIdle false', timeoutMs: 60_000 });
    await new Promise((resolve) => { setTimeout(resolve, 500); });
    console.log(`playing in the sidecar, kept at ${keepDisplayScreenshot('sidecar_playing.png')}`);

    // A page reload reconnects to the running mpv instead of starting another.
    await app.execute(async () => { setTimeout(() => window.location.reload(), 50); return true; });
    await new Promise((resolve) => { setTimeout(resolve, 1000); });
    await app.waitFor(() => app.execute(collectPlayerEvents), { what: 'the reloaded page listening', timeoutMs: 30_000 });
    assert.deepEqual(await app.execute(call, 'init_mpv', { args: [] }), { ok: true, value: null });
    assert.deepEqual(sidecarProcesses(runtime), pids, 'the reload kept the one mpv process');
    await app.waitFor(() => app.execute(async () => window.__sidecarEvents.some((e) => e.name === 'mpv-ready')), {
      what: 'mpv-ready after the reconnect',
    });
    const position = await app.execute(call, 'mpv_get_property', { name: 'time-pos' });
    assert.ok(position.ok && position.value > 0.5, `still playing: ${JSON.stringify(position)}`);
    assert.ok(!(await app.execute(async () => window.__sidecarEvents.some((e) => e.name === 'mpv-error'))));
  } finally {
    await app.close();
    await media.close();
  }
  // Quitting ended the sidecar with the program.
  await app.waitFor(async () => sidecarProcesses(runtime).length === 0, { what: 'no mpv left after quitting' });
  assert.ok(pids.length === 1);
});
