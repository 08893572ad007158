import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMultiview, createPersistence } from './controller.js';
import { fallbackGeometry, pipResize } from './layouts.js';

function fakeStorage(initial = {}) {
  const values = { ...initial };
  return { getItem: (key) => values[key] ?? null, setItem: (key, value) => { values[key] = String(value); } };
}

function setup({ engine = 'hls', persist = false, saved = null, onLoadMainChannel } = {}) {
  const calls = [];
  const invoke = vi.fn((cmd, args) => { calls.push([cmd, args]); return Promise.resolve(null); });
  const win = { devicePixelRatio: 1.25, innerWidth: 1280, innerHeight: 720 };
  const doc = { querySelector: () => null };
  const multiview = createMultiview({
    invoke, setProperty: vi.fn(() => Promise.resolve()), storage: fakeStorage({ multiviewEngineMode: engine }), win, doc,
  });
  const writes = [];
  const options = { enabled: persist, reopenLastOnStartup: false, initialSavedState: saved, onLoadMainChannel };
  const persistence = createPersistence(multiview, () => options, (state) => writes.push(state));
  const active = () => multiview.getState().slots.filter((slot) => slot.active).map((slot) => slot.id);
  return { multiview, persistence, calls, invoke, options, writes, active, win, doc };
}

const canvasCalls = (calls) => calls.filter(([cmd]) => cmd.startsWith('multiview_canvas'));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('fallback geometry at pixel ratio 1.25', () => {
  it.each([
    ['2x2', 1280, 720, { x: 0, y: 0, width: 798, height: 448 }],
    ['bigbottom', 1280, 720, { x: 0, y: 0, width: 1600, height: 602 }],
    ['sbs', 1280, 720, { x: 0, y: 226, width: 798, height: 448 }],
    // A wide, low window: the 16:9 cells are as high as the window and centred.
    ['sbs', 1600, 200, { x: 554, y: 0, width: 444, height: 250 }],
    ['main', 1280, 720, { x: 0, y: 0, width: 0, height: 0 }],
    ['pip', 1280, 720, { x: 0, y: 0, width: 0, height: 0 }],
  ])('%s in %dx%d', (layout, width, height, expected) => {
    expect(fallbackGeometry(layout, width, height, 1.25)).toEqual(expected);
  });
});

describe('floating viewer resize', () => {
  it.each([
    ['grows left and down at zoom 1.5', { deltaX: -150, deltaY: 0 }, { width: 420, height: 236 + 36, left: 400 }],
    ['never narrower than 214 nor lower than 120', { deltaX: 600, deltaY: -600 }, { width: 214, height: 120 + 36, left: 606 }],
  ])('%s', (_name, delta, expected) => {
    expect(pipResize({ startWidth: 320, startHeight: 216, startLeft: 500, zoom: 1.5, ...delta })).toEqual(expected);
  });
});

describe('layout switching', () => {
  it('refills the saved viewers 300 ms after returning to a grid, 200 ms apart', async () => {
    const { multiview, persistence, active } = setup({ persist: true });
    persistence.startUp();
    persistence.switchLayout('2x2');
    for (const id of [2, 3, 4]) persistence.sendToSlot(id, `C${id}`, `http://h/${id}`, 'Src');
    persistence.switchLayout('main');
    expect(active()).toEqual([]);
    persistence.switchLayout('2x2');
    const seen = [];
    for (const at of [299, 300, 500, 700]) {
      await vi.advanceTimersByTimeAsync(at - (seen.at(-1)?.[0] ?? 0));
      seen.push([at, active()]);
    }
    expect(seen).toEqual([[299, []], [300, [2]], [500, [2, 3]], [700, [2, 3, 4]]]);
    expect(multiview.getState().slots[1]).toMatchObject({ channelName: 'C3', channelUrl: 'http://h/3', sourceName: 'Src' });
  });

  it('refills only viewer 2 in "pip", and nothing when back in "main" within 300 ms', async () => {
    const { persistence, active } = setup({ persist: true });
    persistence.startUp();
    persistence.switchLayout('2x2');
    for (const id of [2, 3, 4]) persistence.sendToSlot(id, `C${id}`, `http://h/${id}`, null);
    persistence.switchLayout('main');
    persistence.switchLayout('pip');
    await vi.advanceTimersByTimeAsync(1000);
    expect(active()).toEqual([2]);
    persistence.switchLayout('main');
    persistence.switchLayout('2x2');
    await vi.advanceTimersByTimeAsync(250);
    persistence.switchLayout('main');
    await vi.advanceTimersByTimeAsync(2000);
    expect(active()).toEqual([]);
  });

  it('stops the native viewers 3 and 4 when "sbs" follows a grid in canvas mode', () => {
    const { multiview, calls, active } = setup({ engine: 'mpv_canvas' });
    multiview.switchLayout('2x2');
    for (const id of [2, 3, 4]) multiview.sendToSlot(id, `C${id}`, `u${id}`);
    calls.length = 0;
    multiview.switchLayout('sbs');
    expect(canvasCalls(calls)).toEqual([
      ['multiview_canvas_stop', { slotId: 3 }], ['multiview_canvas_stop', { slotId: 4 }],
    ]);
    expect(active()).toEqual([2]);
    multiview.switchLayout('main');
    expect(canvasCalls(calls).at(-1)).toEqual(['multiview_canvas_stop_all', undefined]);
  });
});

describe('delayed steps that went stale', () => {
  it.each([
    ['a stop during a reload', (m) => { m.reloadSlot(2); m.stopSlot(2); }],
    ['a switch to "main" during a reload', (m) => { m.reloadSlot(2); m.switchLayout('main'); }],
  ])('%s keeps the viewer stopped', async (_name, act) => {
    const { multiview, active } = setup();
    multiview.switchLayout('sbs');
    multiview.sendToSlot(2, 'A', 'http://a');
    act(multiview);
    await vi.advanceTimersByTimeAsync(1000);
    expect(active()).toEqual([]);
  });

  it('a reload puts the same channel back after 150 ms', async () => {
    const { multiview } = setup();
    multiview.switchLayout('sbs');
    multiview.sendToSlot(2, 'A', 'http://a', 'S');
    multiview.reloadSlot(2);
    expect(multiview.getState().slots[0]).toMatchObject({ active: false, channelUrl: null });
    await vi.advanceTimersByTimeAsync(150);
    expect(multiview.getState().slots[0]).toMatchObject({ active: true, channelUrl: 'http://a', channelName: 'A' });
  });

  it('an engine change does not send viewers again after a switch to "main"', async () => {
    const { persistence, active } = setup({ persist: true });
    persistence.switchLayout('sbs');
    persistence.sendToSlot(2, 'A', 'http://a');
    persistence.setEngineMode('mpv_canvas');
    persistence.switchLayout('main');
    await vi.advanceTimersByTimeAsync(2000);
    expect(active()).toEqual([]);
  });

  it('the swap re-places the main player until 3 s, and not after a switch or the end', async () => {
    const { multiview, calls, doc } = setup();
    const placeholder = { getBoundingClientRect: () => ({ left: 0, top: 0, width: 100, height: 50 }) };
    doc.querySelector = (selector) => (selector === '.layout-mpv-placeholder' ? placeholder : null);
    multiview.switchLayout('sbs');
    multiview.notifyMainLoaded('Main', 'http://main');
    multiview.sendToSlot(2, 'A', 'http://a');
    const placed = () => calls.filter(([cmd]) => cmd === 'mpv_set_geometry').length;
    await vi.advanceTimersByTimeAsync(500);
    let before = placed();
    multiview.swapWithMain(2);
    await vi.advanceTimersByTimeAsync(3000);
    expect(placed() - before).toBe(5);
    multiview.swapWithMain(2);
    multiview.switchLayout('2x2');
    before = placed();
    await vi.advanceTimersByTimeAsync(3000);
    expect(placed() - before).toBe(1);
    multiview.swapWithMain(2);
    multiview.dispose();
    before = placed();
    await vi.advanceTimersByTimeAsync(3000);
    expect(placed()).toBe(before);
  });
});

describe('swapping with the main player', () => {
  it('with an empty main player plays the viewer there and empties the viewer', () => {
    const { multiview, calls } = setup({ engine: 'mpv_canvas' });
    multiview.switchLayout('sbs');
    multiview.sendToSlot(2, 'A', 'http://a', 'S');
    calls.length = 0;
    multiview.swapWithMain(2);
    expect(calls.filter(([cmd]) => cmd === 'mpv_load' || cmd === 'multiview_canvas_stop')).toEqual([
      ['mpv_load', { url: 'http://a' }], ['multiview_canvas_stop', { slotId: 2 }],
    ]);
    expect(multiview.getState().mainChannel).toEqual({ channelName: 'A', channelUrl: 'http://a', sourceName: 'S' });
    expect(multiview.getState().slots[0].active).toBe(false);
  });

  it('trades places with a playing main channel; the persisting one lets the core load it', () => {
    const onLoadMainChannel = vi.fn();
    const { multiview, persistence, calls, writes } = setup({ persist: true, onLoadMainChannel });
    persistence.switchLayout('sbs');
    persistence.notifyMainLoaded('Main', 'http://main', 'M');
    persistence.sendToSlot(2, 'A', 'http://a', 'S');
    calls.length = 0;
    persistence.swapWithMain(2);
    expect(onLoadMainChannel).toHaveBeenCalledWith('A', 'http://a', 'S');
    expect(calls.some(([cmd]) => cmd === 'mpv_load')).toBe(false);
    expect(multiview.getState().slots[0]).toMatchObject({ channelName: 'Main', channelUrl: 'http://main', sourceName: 'M', active: true });
    expect(writes.at(-1).mainChannel.channelUrl).toBe('http://a');
    expect(writes.at(-1).slots[0].channelUrl).toBe('http://main');
  });
});

describe('restoring the saved layout', () => {
  const saved = {
    layout: '2x2', engineMode: 'mpv_canvas', mainChannel: { channelName: 'M', channelUrl: 'http://m', sourceName: 'S' },
    slots: [
      { id: 2, channelName: 'A', channelUrl: 'http://a', sourceName: 'S', active: true },
      { id: 3, channelName: null, channelUrl: null, sourceName: null, active: false },
      { id: 4, channelName: 'C', channelUrl: 'http://c', sourceName: null, active: true },
    ],
  };

  it('sets engine and layout, loads the main channel after 500 ms, then the viewers 50 ms apart', async () => {
    const onLoadMainChannel = vi.fn();
    const { multiview, persistence, active } = setup({ persist: true, saved, onLoadMainChannel });
    const order = [];
    multiview.subscribe(() => order.push(active().join(',')));
    const restoring = [];
    persistence.subscribe(() => restoring.push(persistence.isRestoring()));
    persistence.restoreLayoutState(saved);
    expect(multiview.getState()).toMatchObject({ layout: '2x2', engineMode: 'mpv_canvas' });
    await vi.advanceTimersByTimeAsync(499);
    expect(onLoadMainChannel).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(onLoadMainChannel).toHaveBeenCalledWith('M', 'http://m', 'S');
    await vi.advanceTimersByTimeAsync(300);
    expect(active()).toEqual([2]);
    await vi.advanceTimersByTimeAsync(50);
    expect(active()).toEqual([2, 4]);
    expect(restoring).toEqual([true, false]);
    persistence.restoreLayoutState({ ...saved, layout: 'main' });
    expect(multiview.getState().layout).toBe('2x2');
  });

  it('a switch during the restore ends it', async () => {
    const { persistence, active } = setup({ persist: true, saved });
    persistence.restoreLayoutState(saved);
    persistence.switchLayout('main');
    await vi.advanceTimersByTimeAsync(2000);
    expect(active()).toEqual([]);
    expect(persistence.isRestoring()).toBe(false);
  });
});
