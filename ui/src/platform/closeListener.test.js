import { beforeEach, describe, expect, it, vi } from 'vitest';
import { freshModules } from '../test/freshModules.js';

const FILE = '.settings.dat';

async function setUp(settings) {
  const { shell, modules: [close, writes] } = await freshModules(
    { files: { [FILE]: { settings } }, commands: { 'plugin:window|destroy': () => null } },
    '../platform/closeListener.js', '../platform/settingsFile.js',
  );
  const requestClose = () => {
    const [{ handler }] = shell.callsOf('plugin:event|listen');
    window.__KEMRA_IPC__.deliver(handler, JSON.stringify({ event: 'kemra://close-requested', id: 1, payload: null }));
  };
  return { shell, close, writes, requestClose };
}

beforeEach(() => localStorage.clear());

describe('the close request', () => {
  it('runs the hook and writes pending settings before the window goes', async () => {
    const { shell, close, writes, requestClose } = await setUp({});
    const order = [];
    shell.commands['plugin:store|save'] = () => { order.push('save'); };
    shell.commands['plugin:window|destroy'] = () => { order.push('destroy'); };
    close.registerOnAppClose(async () => { order.push('hook'); throw new Error('ignored'); });
    close.initAppCloseListener();
    await close.initAppCloseListener();
    expect(shell.callsOf('plugin:event|listen')).toHaveLength(1);

    writes.debouncedUpdateSettings({ uiScale: 125 });
    requestClose();
    await vi.waitFor(() => expect(order).toEqual(['hook', 'save', 'destroy']));
    expect(shell.callsOf('plugin:store|set').at(-1).value).toEqual({ uiScale: 125 });
  });

  it('closes even with minimise-to-tray stored on: hiding is decided natively, before the page is asked', async () => {
    const { shell, close, writes, requestClose } = await setUp({ minimizeToTray: true });
    await close.initAppCloseListener();
    const gone = vi.fn();
    close.registerOnAppClose(gone);
    close.unregisterOnAppClose(gone);
    writes.debouncedUpdateSettings({ channelLogoSize: 50 });
    requestClose();
    await vi.waitFor(() => expect(shell.callsOf('plugin:window|destroy')).toHaveLength(1));
    expect(shell.disk(FILE).settings).toEqual({ minimizeToTray: true, channelLogoSize: 50 });
    expect(gone).not.toHaveBeenCalled();
  });

  it('runs every registered hook, and a removed one no longer', async () => {
    const { shell, close, requestClose } = await setUp({});
    const first = vi.fn(async () => { throw new Error('ignored'); });
    const second = vi.fn();
    const removed = vi.fn();
    close.registerOnAppClose(first);
    close.registerOnAppClose(second);
    close.registerOnAppClose(removed)();
    await close.initAppCloseListener();
    requestClose();
    await vi.waitFor(() => expect(shell.callsOf('plugin:window|destroy')).toHaveLength(1));
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(1);
    expect(removed).not.toHaveBeenCalled();
  });
});
