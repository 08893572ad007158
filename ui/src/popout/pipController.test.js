import { afterEach, describe, expect, it, vi } from 'vitest';
import { createPipController, loadPipState, PIP_STATE_KEY, resolvePipAspectRatio } from './pipController.js';

// A main window that answers as the shell does (sizes logical, positions
// physical) and records every step asked of it.
function fakeWindow({ maximized = false, inner = { width: 1280, height: 720 }, outer, position = { x: 100, y: 50 },
  onTop = false, scale = 1, monitor = { size: { width: 1920, height: 1080 }, position: { x: 0, y: 0 } } } = {}) {
  const steps = [];
  const state = { maximized, inner, position };
  const step = (name) => async (...args) => { steps.push([name, ...args]); };
  return {
    steps,
    state,
    isMaximized: async () => state.maximized,
    innerSize: async () => state.inner,
    outerSize: async () => outer ?? state.inner,
    outerPosition: async () => state.position,
    isAlwaysOnTop: async () => onTop,
    scaleFactor: async () => scale,
    currentMonitor: async () => monitor,
    unmaximize: step('unmaximize'),
    maximize: step('maximize'),
    setMinSize: step('setMinSize'),
    setSize: step('setSize'),
    setPosition: step('setPosition'),
    setAlwaysOnTop: step('setAlwaysOnTop'),
  };
}

function memoryStorage(initial = {}) {
  const items = { ...initial };
  return { items, getItem: (key) => items[key] ?? null, setItem: (key, value) => { items[key] = String(value); } };
}

function setup({ window: options, stored, aspectMode = '16:9', aspect = 2.4 } = {}) {
  const appWindow = fakeWindow(options);
  const storage = memoryStorage(stored === undefined ? {} : { [PIP_STATE_KEY]: stored });
  const locks = [];
  const invoke = vi.fn(async (cmd, args) => { if (cmd === 'set_pip_aspect_lock') locks.push(args.ratio); });
  const controller = createPipController({
    appWindow, invoke, storage, aspectMode, getProperty: async () => aspect, sleep: async () => {},
    timers: { setTimeout, clearTimeout },
  });
  return { controller, appWindow, storage, locks };
}

afterEach(() => vi.useRealTimers());

describe('entering picture-in-picture', () => {
  it('puts a maximized window at 480x270 in the bottom-right corner of its monitor', async () => {
    const { controller, appWindow, locks } = setup({ window: { maximized: true } });
    await controller.togglePip();
    expect(appWindow.steps).toEqual([
      ['unmaximize'], ['setMinSize', 360, 203], ['setSize', 480, 270], ['setPosition', 1416, 754], ['setAlwaysOnTop', true],
    ]);
    expect(locks).toEqual([16 / 9, 16 / 9]);
    expect(controller.store.getState()).toEqual({ pipMode: true, pipControlsVisible: true });
  });

  it('places a normal window from its own frame, in physical pixels at scale 2', async () => {
    const { controller, appWindow } = setup({
      window: { inner: { width: 1000, height: 600 }, outer: { width: 1000, height: 640 }, position: { x: 200, y: 100 }, scale: 2 },
    });
    await controller.togglePip();
    // Logical corner: 100 + 1000 - 480 - 24 = 596, 50 + 640 - 270 - 56 = 364.
    expect(appWindow.steps).toContainEqual(['setPosition', 1192, 728]);
  });

  it('reopens where and as large as it was left, and restores the window on leaving', async () => {
    const { controller, appWindow, storage } = setup({ window: { maximized: true } });
    await controller.togglePip();
    appWindow.state.position = { x: 900, y: 500 };
    appWindow.state.inner = { width: 640, height: 360 };
    appWindow.steps.length = 0;
    await controller.togglePip();
    expect(JSON.parse(storage.items[PIP_STATE_KEY])).toEqual({ x: 900, y: 500, width: 640, height: 360 });
    expect(appWindow.steps).toEqual([['setMinSize', 400, 300], ['setAlwaysOnTop', false], ['maximize']]);
    expect(controller.store.getState()).toEqual({ pipMode: false, pipControlsVisible: false });

    appWindow.steps.length = 0;
    await controller.togglePip();
    expect(appWindow.steps).toContainEqual(['setSize', 640, 360]);
    expect(appWindow.steps).toContainEqual(['setPosition', 900, 500]);
  });

  it('leaves a window that was not maximized at its remembered size and place', async () => {
    const { controller, appWindow } = setup({ window: { onTop: true } });
    await controller.togglePip();
    appWindow.steps.length = 0;
    await controller.exitPip();
    expect(appWindow.steps).toEqual([
      ['setMinSize', 400, 300], ['setAlwaysOnTop', true], ['setSize', 1280, 720], ['setPosition', 100, 50],
    ]);
  });

  it.each([
    ['not JSON', '{oops'],
    ['not an object', '7'],
    ['unusable sizes', JSON.stringify({ x: 'a', y: 3, width: -1, height: 0 })],
  ])('a stored state that is %s gives the defaults where it is broken', (_name, text) => {
    const state = loadPipState(memoryStorage({ [PIP_STATE_KEY]: text }));
    expect(state.width).toBe(480);
    expect(state.height).toBe(270);
    expect(state.x).toBe(null);
  });

  it('a failing window step leaves the mode off', async () => {
    const { controller, appWindow } = setup();
    appWindow.setSize = async () => { throw new Error('window is closed'); };
    await controller.togglePip();
    expect(controller.store.getState().pipMode).toBe(false);
  });
});

describe('the aspect lock and the controls', () => {
  it.each([
    ['16:9', 2.4, 16 / 9],
    ['4:3', 2.4, 4 / 3],
    ['fit', 2.4, 2.4],
    ['fit', 0, null],
    ['fit', 'n/a', null],
    ['fit', Infinity, null],
    ['square', 2.4, null],
  ])('mode %s with the player reporting %s locks to %s', async (mode, aspect, ratio) => {
    expect(await resolvePipAspectRatio(mode, async () => aspect)).toBe(ratio);
  });

  it('"fit" with a failed read locks nothing', async () => {
    expect(await resolvePipAspectRatio('fit', async () => { throw new Error('property unavailable'); })).toBe(null);
  });

  it('relocks on a mode change while on, and unlocks on leaving', async () => {
    const { controller, locks } = setup({ aspectMode: 'fit' });
    await controller.togglePip();
    controller.setAspectMode('4:3');
    await vi.waitFor(() => expect(locks.at(-1)).toBe(4 / 3));
    await controller.exitPip();
    expect(locks).toEqual([2.4, 2.4, 4 / 3, null]);
    controller.setAspectMode('16:9');
    await Promise.resolve();
    expect(locks.at(-1)).toBe(null);
  });

  it('controls stay up after entering, then hide 1000 ms after the last show', async () => {
    vi.useFakeTimers();
    const { controller } = setup();
    await controller.togglePip();
    await vi.advanceTimersByTimeAsync(5000);
    expect(controller.store.getState().pipControlsVisible).toBe(true);
    controller.showPipControls();
    await vi.advanceTimersByTimeAsync(600);
    controller.showPipControls();
    await vi.advanceTimersByTimeAsync(999);
    expect(controller.store.getState().pipControlsVisible).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(controller.store.getState().pipControlsVisible).toBe(false);
  });
});
