import { describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useTimeshift } from './useTimeshift.js';

function fakeListen() {
  const handlers = new Map();
  const release = vi.fn();
  const listen = vi.fn(async (name, handler) => {
    handlers.set(name, handler);
    return release;
  });
  return { listen, release, emit: (name, payload) => handlers.get(name)?.({ payload }) };
}

describe('useTimeshift', () => {
  it('keeps the latest update while its cache is longer than 1 s, and lets go when switched off', async () => {
    const bus = fakeListen();
    const { result, rerender } = renderHook((enabled) => useTimeshift(enabled, bus.listen), { initialProps: true });
    await act(async () => {});
    expect(bus.listen).toHaveBeenCalledWith('timeshift-update', expect.any(Function));
    act(() => bus.emit('timeshift-update', { cacheStart: 0, cacheEnd: 30, timePos: 10, behindLive: 20, cachedDuration: 30 }));
    expect(result.current).toMatchObject({ cachedDuration: 30 });
    act(() => bus.emit('timeshift-update', { cacheStart: 0, cacheEnd: 1, timePos: 1, behindLive: 0, cachedDuration: 1 }));
    expect(result.current).toBeNull();

    rerender(false);
    await act(async () => {});
    expect(bus.release).toHaveBeenCalled();
    expect(result.current).toBeNull();
  });
});
