// End to end: with the sidecar engine chosen, the real program plays a
// loopback clip in an mpv process of its own drawn into the main window; a
// page reload keeps that one process, and quitting ends it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { commandOutcome, keepDisplayScreenshot, recordNativeEvents, startKemra, withSettingsFile } from './harness.mjs';
import { mpvProcesses } from './processes.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';

const binary = process.env.KEMRA_BINARY;
// The player events the test keeps, by the handler id they are delivered to.
const PLAYER_EVENTS = { 910001: 'mpv-status', 910002: 'mpv-ready', 910003: 'mpv-error' };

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
    await app.waitFor(async () => mpvProcesses(runtime).length > 0, { what: 'the page starting mpv', timeoutMs: 30_000 });
    await app.waitFor(() => app.execute(recordNativeEvents, '__sidecarEvents', PLAYER_EVENTS), { what: 'the page listening to player events' });
    assert.deepEqual(await app.execute(commandOutcome, 'init_mpv', { args: [] }), { ok: true, value: null });
    pids = mpvProcesses(runtime);
    assert.equal(pids.length, 1, `one mpv process, found ${pids}`);

    assert.deepEqual(await app.execute(commandOutcome, 'mpv_load', { url: media.clipUrl('alpha') }), { ok: true, value: null });
    assert.deepEqual(await app.execute(commandOutcome, 'mpv_play', {}), { ok: true, value: null });
    await app.waitFor(() => app.execute(async () => window.__sidecarEvents.some(
      (e) => e.name === 'mpv-status' && e.payload.playing === true && e.payload.coreIdle === false && e.payload.position > 0.5)),
    { what: 'an mpv-status with playing true and coreIdle false', timeoutMs: 60_000 });
    await new Promise((resolve) => { setTimeout(resolve, 500); });
    console.log(`playing in the sidecar, kept at ${keepDisplayScreenshot('sidecar_playing.png')}`);

    // A page reload reconnects to the running mpv instead of starting another.
    await app.execute(async () => { setTimeout(() => window.location.reload(), 50); return true; });
    await new Promise((resolve) => { setTimeout(resolve, 1000); });
    await app.waitFor(() => app.execute(recordNativeEvents, '__sidecarEvents', PLAYER_EVENTS), { what: 'the reloaded page listening', timeoutMs: 30_000 });
    assert.deepEqual(await app.execute(commandOutcome, 'init_mpv', { args: [] }), { ok: true, value: null });
    assert.deepEqual(mpvProcesses(runtime), pids, 'the reload kept the one mpv process');
    await app.waitFor(() => app.execute(async () => window.__sidecarEvents.some((e) => e.name === 'mpv-ready')), {
      what: 'mpv-ready after the reconnect',
    });
    const position = await app.execute(commandOutcome, 'mpv_get_property', { name: 'time-pos' });
    assert.ok(position.ok && position.value > 0.5, `still playing: ${JSON.stringify(position)}`);
    assert.ok(!(await app.execute(async () => window.__sidecarEvents.some((e) => e.name === 'mpv-error'))));
  } finally {
    await app.close();
    await media.close();
  }
  // Quitting ended the sidecar with the program.
  await app.waitFor(async () => mpvProcesses(runtime).length === 0, { what: 'no mpv left after quitting' });
  assert.ok(pids.length === 1);
});
