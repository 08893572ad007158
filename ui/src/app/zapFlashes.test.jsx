import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { channelInfoVisible, useZapFlashes } from './zapFlashes.js';
import { focusGuideRowSoon } from './guideFocus.js';
import { backdropClipPath } from './backdropClip.js';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the transparent guide on zap', () => {
  function setup(enabled = true) {
    const calls = [];
    const props = {
      enabled, autohideSeconds: 2, channelId: 'a', activeView: 'none',
      changeView: (view) => { calls.push(view); props.activeView = view; }, setGuideTransparent: vi.fn(),
    };
    const hook = renderHook(() => useZapFlashes(props));
    return { ...hook, props, calls };
  }

  it('shows the guide for the auto-hide time plus one second, then returns', () => {
    const { result, rerender, calls } = setup();
    act(() => result.current.flashZap());
    rerender();
    expect([calls, result.current.zapActive]).toEqual([['guide'], true]);
    act(() => { vi.advanceTimersByTime(2999); });
    expect(calls).toEqual(['guide']);
    act(() => { vi.advanceTimersByTime(1); });
    expect([calls, result.current.zapActive]).toEqual([['guide', 'none'], false]);
  });

  it('is cancelled by leaving the guide, and off without the setting', () => {
    const { result, rerender, props, calls } = setup();
    act(() => result.current.flashZap());
    rerender();
    props.activeView = 'movies';
    rerender();
    act(() => { vi.advanceTimersByTime(10_000); });
    expect(calls).toEqual(['guide']);
    const off = setup(false);
    act(() => off.result.current.flashZap());
    expect(off.calls).toEqual([]);
  });

  it('flashes the channel info for 4 s after a channel change', () => {
    const { result, rerender, props } = setup();
    expect(result.current.infoFlash).toBe(true);
    act(() => { vi.advanceTimersByTime(4000); });
    expect(result.current.infoFlash).toBe(false);
    props.channelId = 'b';
    rerender();
    expect(result.current.infoFlash).toBe(true);
  });
});

describe('the channel info overlay', () => {
  const base = {
    enabled: true, channel: { stream_id: 'a' }, flashing: true, showControls: false, pipMode: false,
    activeView: 'none', guideTransparent: false, zapActive: false,
  };
  it.each([
    ['flashing after a change', {}, true],
    ['while the controls show', { flashing: false, showControls: true }, true],
    ['not after the flash without controls', { flashing: false }, false],
    ['not when switched off', { enabled: false }, false],
    ['not for an on-demand item', { channel: { stream_id: 'vod' } }, false],
    ['not in picture-in-picture', { pipMode: true }, false],
    ['not in the sports view', { activeView: 'sports' }, false],
    ['not in the opaque guide', { activeView: 'guide' }, false],
    ['in the transparent guide during a zap', { activeView: 'guide', guideTransparent: true, zapActive: true }, true],
  ])('%s', (_, change, expected) => {
    expect(channelInfoVisible({ ...base, ...change })).toBe(expected);
  });
});

describe('guide row focus', () => {
  const spatial = (overrides) => ({
    hasFocus: vi.fn(() => false), restoreSurfaceFocus: vi.fn(() => false), isGuideRowFocused: vi.fn(() => false),
    focusGuideRow: vi.fn(() => false), setDefaultFocus: vi.fn(), ...overrides,
  });

  it('goes back to the guide\'s saved focus first, 60 ms after the guide opens', () => {
    const nav = spatial({ restoreSurfaceFocus: vi.fn(() => true) });
    focusGuideRowSoon(nav);
    vi.advanceTimersByTime(59);
    expect(nav.restoreSurfaceFocus).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1000);
    expect([nav.restoreSurfaceFocus.mock.calls.length, nav.focusGuideRow.mock.calls.length, nav.setDefaultFocus.mock.calls.length])
      .toEqual([1, 0, 0]);
  });

  it('tries after 60 ms, then every 70 ms twelve times, then takes the default focus', () => {
    const nav = spatial();
    focusGuideRowSoon(nav);
    vi.advanceTimersByTime(59);
    expect(nav.focusGuideRow).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1 + 12 * 70);
    expect(nav.focusGuideRow).toHaveBeenCalledTimes(13);
    expect(nav.setDefaultFocus).toHaveBeenCalledTimes(1);
  });

  it('waits up to about 10 s while the guide has drawn nothing yet, then takes the default focus', () => {
    let pending = true;
    const nav = spatial({ guideRowsPending: () => pending });
    focusGuideRowSoon(nav);
    vi.advanceTimersByTime(60 + 70 * 100);
    expect([nav.focusGuideRow.mock.calls.length, nav.setDefaultFocus.mock.calls.length]).toEqual([101, 0]);
    vi.advanceTimersByTime(70 * 40);
    expect(nav.setDefaultFocus).toHaveBeenCalledTimes(1);
    // A guide that has drawn its empty state stops waiting at the usual twelve tries.
    pending = false;
    const empty = spatial({ guideRowsPending: () => pending });
    focusGuideRowSoon(empty);
    vi.advanceTimersByTime(60 + 12 * 70);
    expect(empty.setDefaultFocus).toHaveBeenCalledTimes(1);
  });

  it('stops once the row is there, and does nothing while something holds the focus', () => {
    let rendered = false;
    const nav = spatial({ focusGuideRow: vi.fn(() => rendered) });
    focusGuideRowSoon(nav);
    vi.advanceTimersByTime(60 + 70);
    rendered = true;
    vi.advanceTimersByTime(70 * 20);
    expect([nav.focusGuideRow.mock.calls.length, nav.setDefaultFocus.mock.calls.length]).toEqual([3, 0]);
    const busy = spatial({ hasFocus: () => true });
    focusGuideRowSoon(busy);
    vi.advanceTimersByTime(5000);
    expect(busy.focusGuideRow).not.toHaveBeenCalled();
  });

  it('gives up when a text field takes the keyboard before a try', () => {
    let typing = false;
    const nav = spatial({ hasFocus: vi.fn(() => typing) });
    focusGuideRowSoon(nav);
    vi.advanceTimersByTime(60 + 70);
    typing = true;
    vi.advanceTimersByTime(5000);
    expect([nav.focusGuideRow.mock.calls.length, nav.setDefaultFocus.mock.calls.length]).toEqual([2, 0]);
  });
});

describe('the backdrop hole', () => {
  it('cuts the preview rectangle, divided by the page zoom, with rounded corners', () => {
    const path = backdropClipPath({ x: 200, y: 100, width: 400, height: 200 }, 2, { width: 1920, height: 1080 });
    expect(path).toBe('path(evenodd, "M0 0 H960 V540 H0 Z M120 50 H280 A20 20 0 0 1 300 70 V130 A20 20 0 0 1 280 150 '
      + 'H120 A20 20 0 0 1 100 130 V70 A20 20 0 0 1 120 50 Z")');
    expect(backdropClipPath({ x: 0, y: 0, width: 0, height: 10 }, 1, { width: 10, height: 10 })).toBeNull();
  });

  it('cuts one hole per viewer and skips empty rectangles', () => {
    const path = backdropClipPath([
      { left: 0, top: 0, width: 40, height: 40 }, null, { left: 50, top: 0, width: 0, height: 10 },
      { left: 60, top: 10, width: 40, height: 20 },
    ], 1, { width: 100, height: 50 });
    expect(path.match(/Z/g)).toHaveLength(3);
    expect(path).toContain('M20 0 H20 A20 20 0 0 1 40 20');
    expect(path).toContain('M70 10 H90 A10 10 0 0 1 100 20');
    expect(backdropClipPath([null], 1, { width: 10, height: 10 })).toBeNull();
  });
});
