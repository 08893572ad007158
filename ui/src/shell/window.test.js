import { describe, expect, it, vi } from 'vitest';
import { setInvokeImplementation } from './core.js';
import { ShellWindow } from './window.js';

describe('window moves and focus', () => {
  it.each([
    ['onMoved', 'kemra://window-moved', { x: 10, y: 20 }, { x: 10, y: 20 }],
    ['onFocusChanged', 'kemra://window-focus', { focused: true }, true],
    ['onFocusChanged', 'kemra://window-focus', {}, false],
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
