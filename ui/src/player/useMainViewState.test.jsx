import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useMainViewState } from './useMainViewState.js';

beforeEach(() => {
  vi.useFakeTimers();
  window.mpv = { setProperty: vi.fn(async () => {}) };
});
afterEach(() => vi.useRealTimers());

describe('the main view state', () => {
  it('hides the controls after the auto-hide time while playing, not while hovered or in a view', () => {
    const { result, rerender } = renderHook((props) => useMainViewState(props), {
      initialProps: { playing: true, overlayAutohideTimer: 2 },
    });
    act(() => { vi.advanceTimersByTime(1999); });
    expect(result.current.showControls).toBe(true);
    act(() => { vi.advanceTimersByTime(1); });
    expect(result.current.showControls).toBe(false);

    act(() => { result.current.handleMouseMove(); });
    result.current.controlsHoveredRef.current = true;
    act(() => { vi.advanceTimersByTime(5000); });
    expect(result.current.showControls).toBe(true);

    result.current.controlsHoveredRef.current = false;
    act(() => { result.current.setActiveView('guide'); });
    act(() => { vi.advanceTimersByTime(5000); });
    expect(result.current.showControls).toBe(true);
    rerender({ playing: true, overlayOnClickOnly: true });
    act(() => { result.current.setActiveView('none'); });
    act(() => { vi.advanceTimersByTime(5000); });
    expect(result.current.showControls).toBe(true);
  });

  it('debounces the search and leaves search mode for the watchlist', () => {
    const setCategoryId = vi.fn();
    const { result } = renderHook(() => useMainViewState({ setCategoryId }));
    act(() => { result.current.setSearchQuery('ne'); });
    expect(result.current.isSearchMode).toBe(false);
    act(() => { vi.advanceTimersByTime(150); });
    expect(result.current.isSearchMode).toBe(true);
    act(() => { result.current.handleSelectCategory('__watchlist__'); });
    expect([result.current.isWatchlistMode, result.current.isSearchMode, result.current.searchQuery, result.current.activeView])
      .toEqual([true, false, '', 'guide']);
    expect(setCategoryId).toHaveBeenCalledWith('__watchlist__');
  });

  it('opens the settings on the asked tab and resets the video placement in view "none"', () => {
    const { result } = renderHook(() => useMainViewState());
    act(() => { window.dispatchEvent(new CustomEvent('open-settings', { detail: { tab: 'playback', subTab: 'audio' } })); });
    expect([result.current.showSettingsPopup, result.current.settingsTab, result.current.pendingSettingsSubTab])
      .toEqual([true, 'playback', 'audio']);
    return act(async () => { await vi.runAllTimersAsync(); }).then(() => {
      expect(window.mpv.setProperty.mock.calls).toEqual([['video-zoom', 0], ['video-align-x', 0], ['video-align-y', 0]]);
    });
  });
});
