// End to end: the real program's page plays a loopback clip in the pop-out
// player's own mpv window, swaps it for another and closes it with one
// "popout-closed"; then shrinks the main window to a 480x270 picture-in-picture
// window in the screen's corner, aspect-locked and on top, and brings it back.
// Quitting leaves no pop-out behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { commandOutcome, keepDisplayScreenshot, recordNativeEvents, startKemra, waitForLibrarySchema } from './harness.mjs';
import { mpvProcesses, start, stopTree } from './processes.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';

const binary = process.env.KEMRA_BINARY;
// The pop-out's events, by the handler id they are delivered to.
const POPOUT_EVENTS = { 920001: 'popout-opened', 920002: 'popout-closed' };
const popoutProcesses = (runtime) => mpvProcesses(runtime, 'mpv-popout-');

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

test('the pop-out plays, swaps and closes; picture-in-picture shrinks the window and restores it', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['alpha', 'beta'], seconds: 120 });
  // Window placement, stacking and the aspect hint are the window manager's work.
  const windowManager = start('openbox', ['--sm-disable'], process.env);
  const app = await startKemra({ binary });
  const runtime = app.xdg.XDG_RUNTIME_DIR;
  const run = (cmd, args = {}) => app.execute(commandOutcome, cmd, args);
  const ok = async (cmd, args) => {
    const answer = await run(cmd, args);
    assert.ok(answer.ok, `${cmd}: ${answer.error}`);
    return answer.value;
  };
  const events = () => app.execute(async () => window.__popoutEvents.map((event) => event.name));
  const win = (operation, args = {}) => ok(`plugin:window|${operation}`, { label: 'main', ...args });
  try {
    // The home screen first, so the pictures show the finished page beside the pop-out.
    await waitForLibrarySchema(app, { appRoot: true });
    await app.waitFor(() => app.execute(recordNativeEvents, '__popoutEvents', POPOUT_EVENTS), { what: 'the page listening to the pop-out' });

    // Xvfb has no GPU: mpv draws in software.
    const open = { url: media.clipUrl('alpha'), alwaysOnTop: true, customParams: '--vo=x11\n--ao=null' };
    assert.equal(await ok('popout_open', open), null);
    assert.deepEqual(await events(), ['popout-closed', 'popout-opened']);
    assert.equal(await ok('popout_is_running'), true);
    await app.waitFor(async () => media.requests.some((path) => path.includes('alpha')), { what: 'the pop-out fetching alpha' });
    await sleep(1500);
    console.log(`the pop-out playing, kept at ${keepDisplayScreenshot('popout_playing.png')}`);

    assert.equal(await ok('popout_load', { url: media.clipUrl('beta') }), null);
    await app.waitFor(async () => media.requests.some((path) => path.includes('beta')), { what: 'the pop-out fetching beta' });
    await sleep(1500);
    console.log(`the pop-out swapped, kept at ${keepDisplayScreenshot('popout_swapped.png')}`);

    assert.equal(await ok('popout_close'), null);
    assert.equal(await ok('popout_is_running'), false);
    await sleep(500);
    assert.deepEqual(await events(), ['popout-closed', 'popout-opened', 'popout-closed'], 'one popout-closed for the close');
    await app.waitFor(async () => popoutProcesses(runtime).length === 0, { what: 'the pop-out process ended' });
    const refused = await run('popout_load', { url: media.clipUrl('alpha') });
    assert.deepEqual(refused, { ok: false, error: 'Popout not running' });

    // Into picture-in-picture, as the page's controller does it: the small
    // window goes to the monitor's bottom-right corner, 24 and 56 px in.
    const sizeIs = (wanted) => async () => {
      const size = await win('inner_size');
      return size.width === wanted.width && size.height === wanted.height;
    };
    // A normal window first, whose geometry the way back restores.
    if (await win('is_maximized')) await win('unmaximize');
    const before = { width: 1280, height: 720 };
    await win('set_size', before);
    await app.waitFor(sizeIs(before), { what: 'the window at 1280x720', timeoutMs: 20_000 });
    const monitor = await win('current_monitor');
    assert.deepEqual(monitor.position, { x: 0, y: 0 });
    const target = { x: monitor.size.width - 480 - 24, y: monitor.size.height - 270 - 56 };
    await win('set_min_size', { width: 360, height: 203 });
    await win('set_size', { width: 480, height: 270 });
    await win('set_position', target);
    await win('set_always_on_top', { value: true });
    assert.equal(await ok('set_pip_aspect_lock', { ratio: 16 / 9 }), null);
    await app.waitFor(sizeIs({ width: 480, height: 270 }), { what: 'the window at 480x270', timeoutMs: 20_000 });
    const placed = await win('outer_position');
    assert.ok(Math.abs(placed.x - target.x) <= 16 && Math.abs(placed.y - target.y) <= 40,
      `placed at ${JSON.stringify(placed)}, asked ${JSON.stringify(target)}`);
    assert.equal(await win('is_always_on_top'), true);
    const framed = await win('outer_size');
    assert.ok(framed.width >= 480 && framed.height >= 270, `outer size ${JSON.stringify(framed)}`);
    await sleep(500);
    console.log(`picture-in-picture, kept at ${keepDisplayScreenshot('pip_window.png')}`);

    // And back out.
    assert.equal(await ok('set_pip_aspect_lock', { ratio: null }), null);
    await win('set_min_size', { width: 400, height: 300 });
    await win('set_always_on_top', { value: false });
    await win('set_size', before);
    await win('set_position', { x: 0, y: 0 });
    await app.waitFor(sizeIs(before), { what: 'the window back at 1280x720', timeoutMs: 20_000 });
    assert.equal(await win('is_always_on_top'), false);
    await sleep(500);
    console.log(`picture-in-picture left, kept at ${keepDisplayScreenshot('pip_left.png')}`);

    // A pop-out still open when the program ends goes with it.
    assert.equal(await ok('popout_open', { ...open, alwaysOnTop: false }), null);
    assert.equal(popoutProcesses(runtime).length, 1);
  } finally {
    await app.close();
    await media.close();
    await stopTree(windowManager);
  }
  await app.waitFor(async () => popoutProcesses(runtime).length === 0, { what: 'no pop-out left after quitting' });
});
