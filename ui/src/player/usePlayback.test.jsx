import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../settings/store.js';
import { usePlayback } from './usePlayback.js';
import { eventBus } from './testing/eventBus.js';
import { channel, groupServices, playerStub, scriptedBridge, silentLog } from './testing/scriptedPlayer.js';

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

describe('on-demand items in the hook', () => {
  // The player state is one object the test changes; a rerender hands the hook its new values.
  function mountItem(services = groupServices()) {
    const bus = eventBus();
    const bridge = { ...scriptedBridge(), isDesktopShell: true };
    const listeners = playerStub();
    const appClose = { register: vi.fn(), unregister: vi.fn() };
    const view = renderHook(() => usePlayback({ mpvListeners: { ...listeners }, services, bridge, listen: bus.listen, log: silentLog, appClose }));
    return { ...view, bus, bridge, listeners, appClose, state: () => view.result.current };
  }

  it('follows a growing recording by the second until the recorder reports its end', async () => {
    vi.setSystemTime(2_000_000_000_000);
    const { state, bus, listeners } = mountItem();
    await act(() => state().handlePlayRecording({
      id: 7, file_path: '/srv/rec/a.ts', status: 'recording', program_title: 'News', actual_start: 2_000_000_000 - 100,
    }));
    expect(listeners.duration).toBe(100);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(listeners.duration).toBe(102);
    await act(async () => { bus.emit('dvr:event', { event_type: 'completed', recording_id: '7' }); });
    expect(state().vodInfo.recordingStatus).toBe('completed');
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(listeners.duration).toBe(102);
  });

  it('saves progress at once, every 30 s and through the close hook, and once more at the stop', async () => {
    const history = { getVodWatchProgress: vi.fn(async () => null), recordVodWatch: vi.fn(async () => {}), updateVodWatchProgress: vi.fn(async () => {}) };
    const { state, listeners, appClose, rerender } = mountItem(groupServices([], { history }));
    await act(() => state().handlePlayVod({ url: 'http://127.0.0.1:9/m.mkv', title: 'M', type: 'movie', source_id: 'src', mediaId: 'm1' }));
    expect(state().vodLoadingInfo).toMatchObject({ mediaId: 'm1' });
    const settle = () => act(async () => { rerender(); await vi.advanceTimersByTimeAsync(0); });
    Object.assign(listeners, { position: 100, duration: 1000 });
    await settle();
    expect(history.updateVodWatchProgress).toHaveBeenCalledWith('m1', 'movie', 100, 1000, 'src', 'M', undefined);
    expect(state().vodLoadingInfo).toBeNull();
    listeners.position = 130;
    await settle();
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(history.updateVodWatchProgress).toHaveBeenLastCalledWith('m1', 'movie', 130, 1000, 'src', 'M', undefined);
    expect(appClose.register).toHaveBeenCalledTimes(1);
    await appClose.register.mock.calls[0][0]();
    expect(history.updateVodWatchProgress).toHaveBeenCalledTimes(3);
    await act(() => state().handleStop());
    expect(history.updateVodWatchProgress).toHaveBeenCalledTimes(4);
    expect(appClose.unregister).toHaveBeenCalledWith(appClose.register.mock.calls[0][0]);
    expect(state().vodInfo).toBeNull();
  });
});
