import { describe, expect, it, vi } from 'vitest';
import { createPopoutController } from './popoutController.js';

const CHANNEL = { source_id: 'x1', direct_url: 'http://h/live/u/p/1.ts', name: 'One' };
const OTHER = { source_id: 'x1', direct_url: 'http://h/live/u/p/2.ts', name: 'Two' };
const VOD = { url: 'http://h/movie/u/p/9.mp4', title: 'Film' };

// A controller over a recording bridge, a scripted event bus and settings.
function setup({ settings = {}, agents = {}, bridgeOverrides = {} } = {}) {
  const calls = [];
  const record = (name) => vi.fn(async (...args) => { calls.push([name, ...args]); return null; });
  const bridge = {
    popoutOpen: record('popoutOpen'), popoutLoad: record('popoutLoad'), popoutClose: record('popoutClose'),
    popoutSetProperty: record('popoutSetProperty'), popoutStop: record('popoutStop'),
    popoutTogglePause: record('popoutTogglePause'), popoutToggleFullscreen: record('popoutToggleFullscreen'),
    popoutSeek: record('popoutSeek'), stop: record('stop'), ...bridgeOverrides,
  };
  const handlers = {};
  const released = [];
  const listen = vi.fn(async (event, handler) => {
    handlers[event] = handler;
    return async () => { released.push(event); };
  });
  const target = new EventTarget();
  const windowEvents = [];
  for (const name of ['kemra:popout-closed', 'kemra:intentional-stop'])
    target.addEventListener(name, () => { windowEvents.push(name); calls.push([name]); });
  const resolvePlayUrl = vi.fn(async (sourceId, url) => ({ url: `${url}#resolved`, userAgent: agents[url] }));
  const log = { info: vi.fn(), warn: vi.fn() };
  const controller = createPopoutController({
    bridge, listen, getSettings: () => settings, resolvePlayUrl, log, target,
  });
  const fire = (event) => handlers[event]?.({ event, payload: null });
  return { controller, calls, bridge, fire, windowEvents, released, log, resolvePlayUrl };
}

describe('opening the pop-out', () => {
  it('opens with the settings, puts the user agent last in the parameters and stops the main player', async () => {
    const { controller, calls } = setup({
      settings: { popoutAlwaysOnTop: true, popoutMpvParamsEnabled: true, popoutMpvParams: '--vo=x11' },
      agents: { [CHANNEL.direct_url]: 'Agent/1\r\nX-Evil: 1' },
    });
    await controller.openPopout({ type: 'channel', channel: CHANNEL });
    expect(calls).toEqual([
      ['popoutOpen', `${CHANNEL.direct_url}#resolved`, true, '--vo=x11\n--user-agent=Agent/1 X-Evil: 1'],
      ['kemra:intentional-stop'],
      ['stop'],
    ]);
    expect(controller.store.getState()).toEqual({ isOpen: true, content: { type: 'channel', channel: CHANNEL }, isLoading: false });
  });

  it.each([
    ['parameters switched off', { popoutMpvParamsEnabled: false, popoutMpvParams: '--vo=x11' }, ''],
    ['nothing stored', {}, ''],
  ])('sends no parameters with %s and no agent line without an agent', async (_name, settings, params) => {
    const { controller, calls } = setup({ settings });
    await controller.openPopout({ type: 'vod', info: VOD });
    expect(calls[0]).toEqual(['popoutOpen', `${VOD.url}#resolved`, false, params]);
    expect(calls.some(([name, property]) => name === 'popoutSetProperty' && property === 'user-agent')).toBe(false);
  });

  it('resolves an on-demand item without a source by an empty source id', async () => {
    const { controller, resolvePlayUrl } = setup();
    await controller.openPopout({ type: 'vod', info: VOD });
    expect(resolvePlayUrl).toHaveBeenCalledWith('', VOD.url);
  });

  it('only loads into a pop-out that is already open, agent first', async () => {
    const { controller, calls, fire } = setup({
      settings: { popoutAlwaysOnTop: true, popoutStopMain: false }, agents: { [OTHER.direct_url]: 'Agent/2' },
    });
    fire('popout-opened');
    await controller.openPopout({ type: 'channel', channel: OTHER });
    expect(calls).toEqual([
      ['popoutSetProperty', 'user-agent', 'Agent/2'],
      ['popoutLoad', `${OTHER.direct_url}#resolved`],
    ]);
  });

  it.each([
    ['the option false beats the setting', { popoutStopMain: true }, { stopMain: false }, false],
    ['the setting false', { popoutStopMain: false }, undefined, false],
    ['the option true beats the setting', { popoutStopMain: false }, { stopMain: true }, true],
  ])('main player: %s', async (_name, settings, options, stops) => {
    const { controller, calls, windowEvents } = setup({ settings });
    await controller.openPopout({ type: 'channel', channel: CHANNEL }, options);
    expect(calls.some(([name]) => name === 'stop')).toBe(stops);
    expect(windowEvents.includes('kemra:intentional-stop')).toBe(stops);
  });

  it('a failed open changes nothing but the loading flag and stops nothing', async () => {
    const { controller, calls, log } = setup({
      bridgeOverrides: { popoutOpen: vi.fn(async () => { throw new Error('Failed to spawn popout MPV: no'); }) },
    });
    await controller.openPopout({ type: 'channel', channel: CHANNEL });
    expect(controller.store.getState()).toEqual({ isOpen: false, content: null, isLoading: false });
    expect(calls).toEqual([]);
    expect(log.warn).toHaveBeenCalledWith('[Popout] Failed to open:', expect.any(Error));
  });
});

describe('swapping and closing', () => {
  it('a swap sets the agent before the address and never stops the main player', async () => {
    const { controller, calls, fire } = setup({ settings: { popoutStopMain: true }, agents: { [VOD.url]: 'Agent/3' } });
    fire('popout-opened');
    await controller.swapVod(VOD);
    expect(calls).toEqual([['popoutSetProperty', 'user-agent', 'Agent/3'], ['popoutLoad', `${VOD.url}#resolved`]]);
    expect(controller.store.getState().content).toEqual({ type: 'vod', info: VOD });
  });

  it('a swap while closed opens', async () => {
    const { controller, calls } = setup({ settings: { popoutStopMain: false } });
    await controller.swapChannel(CHANNEL);
    expect(calls).toEqual([['popoutOpen', `${CHANNEL.direct_url}#resolved`, false, '']]);
  });

  it('a failed swap logs its own line and keeps the old content', async () => {
    const { controller, fire, log } = setup({
      bridgeOverrides: { popoutLoad: vi.fn(async () => { throw 'Popout not running'; }) },
    });
    fire('popout-opened');
    await controller.swapChannel(OTHER);
    expect(log.warn).toHaveBeenCalledWith('[Popout] Failed to swap channel:', 'Popout not running');
    expect(controller.store.getState()).toMatchObject({ isOpen: true, content: null, isLoading: false });
  });

  it('"popout-closed" clears the state and tells the page once', async () => {
    const { controller, fire, windowEvents } = setup({ settings: { popoutStopMain: false } });
    await controller.ready;
    await controller.openPopout({ type: 'channel', channel: CHANNEL });
    fire('popout-closed');
    expect(controller.store.getState()).toEqual({ isOpen: false, content: null, isLoading: false });
    expect(windowEvents).toEqual(['kemra:popout-closed']);
  });

  it('close clears the state at once', async () => {
    const { controller, calls, fire } = setup();
    fire('popout-opened');
    await controller.closePopout();
    expect(calls).toEqual([['popoutClose']]);
    expect(controller.store.getState().isOpen).toBe(false);
  });

  it('steering calls swallow their errors', async () => {
    const failing = vi.fn(async () => { throw new Error('down'); });
    const { controller } = setup({ bridgeOverrides: { popoutSeek: failing, popoutSetProperty: failing, popoutSetAlwaysOnTop: failing } });
    await expect(controller.seekPopout(90)).resolves.toBeUndefined();
    await expect(controller.setPopoutVolume(50)).resolves.toBeUndefined();
    await expect(controller.setAlwaysOnTop(true)).resolves.toBeUndefined();
    expect(failing.mock.calls).toEqual([[90], ['volume', 50], [true]]);
  });

  it('ends both subscriptions when it goes away, also those still being set up', async () => {
    const { controller, released } = setup();
    controller.dispose();
    await controller.ready;
    expect(released.sort()).toEqual(['popout-closed', 'popout-opened']);
  });
});
