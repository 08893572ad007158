import { describe, expect, it, vi } from 'vitest';
import { setInvokeImplementation } from './core.js';
import { ShellWindow } from './window.js';

describe('window moves and focus', () => {
  it.each([
    ['onMoved', 'kemra://window-moved', { x: 10, y: 20 }, { x: 10, y: 20 }],
    ['onFocusChanged', 'kemra://window-focus', { focused: true }, true],
    ['onFocusChanged', 'kemra://window-focus', {}, false],
    ['onResized', 'kemra://window-resized', { width: 1280, height: 720 }, { width: 1280, height: 720 }],
  ])('%s listens to %s for its own window', async (method, event, payload, expected) => {
    const calls = [];
    setInvokeImplementation(async (cmd, args) => {
      calls.push({ cmd, args });
      return 7;
    });
    const handler = vi.fn();
    const release = await new ShellWindow('main')[method](handler);
    const [listen] = calls;
    expect(listen).toMatchObject({ cmd: 'plugin:event|listen', args: { event, target: { kind: 'AnyLabel', label: 'main' } } });
    window.__KEMRA_IPC__.deliver(listen.args.handler, JSON.stringify({ event, id: 7, payload }));
    expect(handler).toHaveBeenCalledWith(expected);
    await release();
    expect(calls.at(-1)).toMatchObject({ cmd: 'plugin:event|unlisten', args: { event, eventId: 7 } });
  });
});

describe('window geometry steps', () => {
  it.each([
    ['outerSize', [], 'outer_size', {}],
    ['isAlwaysOnTop', [], 'is_always_on_top', {}],
    ['setAlwaysOnTop', [1], 'set_always_on_top', { value: true }],
    ['setMinSize', [360, 203], 'set_min_size', { width: 360, height: 203 }],
  ])('%s calls %s on its own window', async (method, args, operation, sent) => {
    const calls = [];
    setInvokeImplementation(async (cmd, callArgs) => {
      calls.push({ cmd, args: callArgs });
      return null;
    });
    await new ShellWindow('main')[method](...args);
    expect(calls).toEqual([{ cmd: `plugin:window|${operation}`, args: { label: 'main', ...sent } }]);
  });
});
