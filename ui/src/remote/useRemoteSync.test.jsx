import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useSettingsStore } from '../settings/store.js';
import { DEFAULT_PHONE_REMOTE_CONFIG } from '../settings/phoneRemote.js';
import { VIEW_PUSH_MS, useRemoteSync } from './useRemoteSync.js';

afterEach(() => vi.useRealTimers());

function mount(initial) {
  const sent = [];
  const handlers = {};
  const services = {
    invoke: async (cmd, args) => { if (cmd === 'remote_ws_broadcast') sent.push(JSON.parse(args.payload)); },
    listen: async (name, handler) => { handlers[name] = handler; return async () => { delete handlers[name]; }; },
    query: async () => [],
    subscribeLiveEvents: () => () => {},
    sports: {
      getCachedLiveEvents: () => [], isLiveOrStarted: () => false, liveStatusText: () => '', isLiveCacheFresh: () => true,
      teamLinks: () => [], getGameStreams: async () => [], gameSearchQueries: () => [],
    },
  };
  const hook = renderHook((inputs) => useRemoteSync(inputs, services), { initialProps: initial });
  const flush = () => act(async () => { await Promise.resolve(); await Promise.resolve(); });
  return { hook, sent, handlers, flush, types: () => sent.map((message) => message.type) };
}

describe('useRemoteSync', () => {
  it('pushes each mirrored state once at start, and the view only after 200 ms of quiet', async () => {
    vi.useFakeTimers();
    useSettingsStore.setState({ phoneRemoteConfig: structuredClone(DEFAULT_PHONE_REMOTE_CONFIG) });
    const { hook, sent, flush, types } = mount({ activeView: 'none', volume: 40, isMuted: true });
    await flush();
    expect(types().sort()).toEqual(['failoverSettings', 'multiview', 'nowPlaying', 'remoteConfig', 'searchQuery', 'volume']);
    expect(sent.find((message) => message.type === 'volume')).toEqual({ type: 'volume', volume: 40, muted: true });
    sent.length = 0;
    hook.rerender({ activeView: 'guide', volume: 40, isMuted: true });
    await act(async () => { vi.advanceTimersByTime(VIEW_PUSH_MS - 1); });
    hook.rerender({ activeView: 'movies', volume: 40, isMuted: true });
    await act(async () => { vi.advanceTimersByTime(VIEW_PUSH_MS); });
    await flush();
    expect(sent).toEqual([{ type: 'view', view: 'movies' }]);
    sent.length = 0;
    act(() => useSettingsStore.getState().setPhoneRemoteConfig({ skin: 'oled' }));
    await flush();
    expect(sent).toEqual([{ type: 'remoteConfig', config: expect.objectContaining({ skin: 'oled' }) }]);
  });

  it('stays connected while one of two phones remains', async () => {
    const { hook, handlers, flush } = mount({ activeView: 'none' });
    await flush();
    const client = (event) => act(async () => { handlers['remote://client']({ payload: { event } }); await Promise.resolve(); });
    await client('connected');
    await client('connected');
    await client('disconnected');
    expect(hook.result.current.isRemoteClientConnected).toBe(true);
    await client('disconnected');
    expect(hook.result.current.isRemoteClientConnected).toBe(false);
  });
});
