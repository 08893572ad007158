import { describe, expect, it, vi, beforeEach, afterEach } from 'vitest';
import { invoke, Channel, onInvokeFailure } from './core.js';
import { listen, once } from './event.js';

// A stand-in for the web view's message handler: answers like the native
// dispatcher (JSON text, or a rejection with the error text) and can deliver
// events to registered page callbacks.
function installFakeNative() {
  const listeners = new Map();
  let nextEventId = 1;
  const calls = [];
  const handlers = {
    'plugin:event|listen': ({ event, handler }) => {
      const id = nextEventId++;
      listeners.set(id, { event, handler });
      return id;
    },
    'plugin:event|unlisten': ({ eventId }) => {
      listeners.delete(eventId);
      return null;
    },
    echo: (args) => args,
  };
  window.webkit = {
    messageHandlers: {
      kemra: {
        postMessage: async (text) => {
          const { cmd, args } = JSON.parse(text);
          calls.push(cmd);
          if (!handlers[cmd]) throw new Error(`Command ${cmd} not found`);
          return JSON.stringify(handlers[cmd](args));
        },
      },
    },
  };
  return {
    calls,
    listenerCount: () => listeners.size,
    emit(event, payload) {
      for (const [id, listener] of [...listeners]) {
        if (listener.event === event) {
          window.__KEMRA_IPC__.deliver(listener.handler, JSON.stringify({ event, id, payload }));
        }
      }
    },
  };
}

describe('the page half of the bridge', () => {
  let native;
  beforeEach(() => { native = installFakeNative(); });
  afterEach(() => { delete window.webkit; });

  it('answers with the parsed JSON and rejects with the error text', async () => {
    await expect(invoke('echo', { a: [1, 'two'] })).resolves.toEqual({ a: [1, 'two'] });
    await expect(invoke('nope_nope')).rejects.toBe('Command nope_nope not found');
  });

  it('tells failure observers of each failed call before its caller, whatever the observers do', async () => {
    const seen = [];
    const stopThrowing = onInvokeFailure(() => { throw new Error('observer fault'); });
    const stop = onInvokeFailure((cmd, args, error) => seen.push([cmd, args, error]));
    await expect(invoke('echo', { a: 1 })).resolves.toEqual({ a: 1 });
    await expect(invoke('nope', { b: 2 }).catch((error) => {
      seen.push(['caller', error]);
      throw error;
    })).rejects.toBe('Command nope not found');
    stop();
    stopThrowing();
    await expect(invoke('gone')).rejects.toBe('Command gone not found');
    expect(seen).toEqual([['nope', { b: 2 }, 'Command nope not found'], ['caller', 'Command nope not found']]);
  });

  it('rejects when there is no native bridge', async () => {
    delete window.webkit;
    await expect(invoke('echo')).rejects.toBe('Native bridge not available');
  });

  it('delivers events until the listener is released', async () => {
    const seen = [];
    const release = await listen('mpv-status', (event) => seen.push(event.payload));
    native.emit('mpv-status', { pos: 1 });
    native.emit('other', { pos: 9 });
    await release();
    native.emit('mpv-status', { pos: 2 });
    expect(seen).toEqual([{ pos: 1 }]);
    expect(native.listenerCount()).toBe(0);
    await release(); // a second release does nothing
    expect(native.calls.filter((c) => c === 'plugin:event|unlisten')).toHaveLength(1);
  });

  it('once releases itself before its callback runs', async () => {
    let countInsideCallback = null;
    const callback = vi.fn(() => { countInsideCallback = native.listenerCount(); });
    await once('dvr:ready', callback);
    native.emit('dvr:ready', 1);
    native.emit('dvr:ready', 2);
    await Promise.resolve();
    expect(callback).toHaveBeenCalledTimes(1);
    expect(callback.mock.calls[0][0].payload).toBe(1);
    await vi.waitFor(() => expect(native.listenerCount()).toBe(0));
    expect(countInsideCallback).not.toBeNull();
  });

  it('serialises a channel as its id and hands it bytes and messages', () => {
    const received = [];
    const channel = new Channel((message) => received.push(message));
    expect(JSON.stringify({ onEvent: channel })).toBe(`{"onEvent":"__CHANNEL__:${channel.id}"}`);
    window.__KEMRA_IPC__.deliver(channel.id, '{"progress":5}');
    window.__KEMRA_IPC__.deliverBytes(channel.id, btoa('\u0001\u0002\u00ff'));
    expect(received[0]).toEqual({ progress: 5 });
    expect([...received[1]]).toEqual([1, 2, 255]);
    channel.close();
    window.__KEMRA_IPC__.deliver(channel.id, '{}');
    expect(received).toHaveLength(2);
  });
});
