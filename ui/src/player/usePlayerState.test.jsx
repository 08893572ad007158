import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { usePlayerState } from './usePlayerState.js';
import { eventBus } from './testing/eventBus.js';
import { silentLog } from './testing/scriptedPlayer.js';

const translate = (text) => (text === 'raw-http' ? 'HTTP Error 404: Stream Not Found' : text);

async function mount(options = {}) {
  const bus = eventBus();
  const bridge = { isDesktopShell: true, initMpv: vi.fn(async () => {}), setVolume: vi.fn(async () => {}), setProperty: vi.fn(async () => {}) };
  const view = renderHook((props) => usePlayerState({
    settingsLoaded: true, bridge, listen: bus.listen, translate, log: silentLog, ...options, ...props,
  }));
  await act(async () => {});
  const emit = (name, payload) => act(() => bus.emit(name, payload));
  return { ...view, bus, bridge, emit, state: () => view.result.current };
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

describe('player state', () => {
  it('starts the player once and keeps the stored volume over the player default', async () => {
    localStorage.setItem('kemra_volume', '40');
    const { bridge, emit, state, rerender } = await mount();
    expect(bridge.initMpv).toHaveBeenCalledWith(true, 268435456);
    expect(state().volume).toBe(40);
    emit('mpv-status', { volume: 100 });
    expect(state().volume).toBe(40);
    emit('mpv-ready', true);
    await act(async () => {});
    expect(bridge.setVolume).toHaveBeenCalledWith(40);
    expect(bridge.setProperty).toHaveBeenCalledWith('demuxer-max-bytes', 268435456);
    emit('mpv-status', { volume: 100 });
    expect(state().volume).toBe(100);
    rerender({ settingsLoaded: false });
    rerender({ settingsLoaded: true });
    await act(async () => {});
    expect(bridge.initMpv).toHaveBeenCalledTimes(1);
  });

  it('decides audio-only after two readings, clears it at once and resets while the core idles', async () => {
    const { emit, state } = await mount();
    emit('mpv-status', { videoTrackId: -2, coreIdle: false });
    expect(state().isAudioOnly).toBe(false);
    emit('mpv-status', { videoTrackId: -2, coreIdle: false });
    expect(state().isAudioOnly).toBe(true);
    emit('mpv-status', { videoTrackId: 1, coreIdle: false });
    expect(state().isAudioOnly).toBe(false);
    emit('mpv-status', { videoTrackId: -2, coreIdle: false });
    emit('mpv-status', { coreIdle: true });
    emit('mpv-status', { videoTrackId: 'no', coreIdle: false });
    expect(state().isAudioOnly).toBe(false);
    emit('mpv-status', { videoFormat: 'none', coreIdle: false });
    expect(state().isAudioOnly).toBe(true);
  });

  it('drops statuses while suppressed except one at position 0, and keeps a known duration', async () => {
    const { emit, state } = await mount();
    emit('mpv-status', { position: 5, duration: 3600 });
    act(() => state().suppressStatusUpdates(1500));
    emit('mpv-status', { position: 12 });
    expect(state().position).toBe(5);
    emit('mpv-status', { position: 0, duration: 0 });
    expect(state().position).toBe(0);
    expect(state().duration).toBe(3600);
    emit('mpv-status', { position: 3 });
    expect(state().position).toBe(3);
  });

  it('keeps an HTTP error over a later player error and never replaces an error at end of file', async () => {
    const { emit, state } = await mount();
    emit('mpv-http-error', 'raw-http');
    emit('mpv-error', 'IPC connection lost');
    expect(state().error).toBe('HTTP Error 404: Stream Not Found');
    emit('mpv-end-file-error', 'Stream Error: gone');
    expect(state().error).toBe('HTTP Error 404: Stream Not Found');
    act(() => state().setError('Loading failed'));
    emit('mpv-error', 'IPC connection lost');
    expect(state().error).toBe('IPC connection lost');
    act(() => state().setIgnoreHttpErrors(true));
    emit('mpv-http-error', 'raw-http');
    expect(state().error).toBe('IPC connection lost');
    emit('mpv-status', { playing: true, position: 1 });
    expect(state().error).toBeNull();
  });

  it('says the player is missing outside the desktop shell', async () => {
    const { state, bridge } = await mount({ bridge: { isDesktopShell: false, initMpv: vi.fn() } });
    expect(state().error).toBe('MPV API not available');
    expect(bridge.initMpv).not.toHaveBeenCalled();
  });
});
