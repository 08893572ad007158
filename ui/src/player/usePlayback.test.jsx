import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../settings/store.js';
import { usePlayback } from './usePlayback.js';
import { eventBus } from './testing/eventBus.js';
import { channel, groupServices, playerStub, scriptedBridge } from './testing/scriptedPlayer.js';

function mount() {
  const bus = eventBus();
  const bridge = { ...scriptedBridge(), isDesktopShell: true };
  const listeners = { ...playerStub(), volumeDraggingRef: { current: false }, seekingRef: { current: false } };
  const log = { info: vi.fn(), warn: vi.fn(), error: vi.fn() };
  const view = renderHook(() => usePlayback({ mpvListeners: listeners, services: groupServices(), bridge, listen: bus.listen, log }));
  return { ...view, bus, bridge, log, state: () => view.result.current };
}

const initial = useSettingsStore.getState();
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  useSettingsStore.setState(initial, true);
});

describe('playback hook', () => {
  it('shows loading for a channel that never starts, then unavailable after 12 s', async () => {
    useSettingsStore.setState({ showLoadingScreen: true });
    const { state } = mount();
    await act(async () => { await state().handlePlayChannel(channel('a'), false, true); });
    expect(state().loadingState).toBe('loading');
    await act(async () => { await vi.advanceTimersByTimeAsync(11_000); });
    expect(state().loadingState).toBe('loading');
    await act(async () => { await vi.advanceTimersByTimeAsync(2_000); });
    expect(state().loadingState).toBe('unavailable');
  });

  it('takes retry settings from their window event and acts on player errors only when asked', async () => {
    const { state, bus, bridge, log } = mount();
    await act(async () => { await state().handlePlayChannel(channel('a'), false, true); });
    await act(async () => { bus.emit('mpv-error', 'IPC connection lost'); });
    expect(log.info).toHaveBeenCalledWith('[Retry] Ignoring mpv-error event (event-based reconnect disabled)');
    act(() => {
      window.dispatchEvent(new CustomEvent('kemra:retry-settings-changed', {
        detail: { useEventBasedReconnect: true, streamWatchdogSeconds: 2, streamMaxRetries: 3 },
      }));
    });
    expect(log.info).toHaveBeenCalledWith('[Retry] Event-based reconnect enabled');
    expect(log.info).toHaveBeenCalledWith('[Retry] Max retries updated to 3');
    expect(log.info).not.toHaveBeenCalledWith('[Retry] Watchdog threshold updated to 2s');
    await act(async () => { bus.emit('mpv-error', 'IPC connection lost'); });
    expect(state().retryState).toMatchObject({ attempt: 1, maxRetries: 3 });
    expect(bridge.stop).toHaveBeenCalled();
  });
});
