import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { usePreviewControls } from './usePreviewControls.js';

describe('usePreviewControls', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('shows on movement until 3 s after the last one, and hides at once on leave', () => {
    const { result } = renderHook(() => usePreviewControls(true));
    expect(result.current.shown).toBe(false);
    act(() => result.current.onMove());
    act(() => { vi.advanceTimersByTime(2_000); });
    act(() => result.current.onMove());
    act(() => { vi.advanceTimersByTime(2_999); });
    expect(result.current.shown).toBe(true);
    act(() => { vi.advanceTimersByTime(1); });
    expect(result.current.shown).toBe(false);
    act(() => result.current.onMove());
    act(() => result.current.onLeave());
    expect(result.current.shown).toBe(false);
  });

  it('stays hidden outside the view that has them', () => {
    const { result, rerender } = renderHook((enabled) => usePreviewControls(enabled), { initialProps: true });
    act(() => result.current.onMove());
    rerender(false);
    expect(result.current.shown).toBe(false);
    act(() => result.current.onMove());
    expect(result.current.shown).toBe(false);
  });
});
