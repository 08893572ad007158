import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { installFakeShell } from '../test/fakeShell.js';
import { usePipTransitions, useVideoArea } from './useVideoArea.js';

let geometry;
beforeEach(() => {
  geometry = vi.fn(() => null);
  installFakeShell({ commands: { mpv_set_geometry: geometry } });
  window.mpv = { setProperty: vi.fn(async () => {}) };
});
const settle = () => act(async () => { await new Promise((resolve) => setTimeout(resolve, 0)); });

describe('the video area', () => {
  it('fills the window on entering "none" and again on window focus; a multiview layout is placed instead', async () => {
    const syncMpvGeometry = vi.fn();
    const { rerender } = renderHook((props) => useVideoArea(props), {
      initialProps: { activeView: 'guide', layout: 'main', previewRect: null, syncMpvGeometry },
    });
    await settle();
    expect(geometry).not.toHaveBeenCalled();
    rerender({ activeView: 'none', layout: 'main', previewRect: null, syncMpvGeometry });
    await settle();
    expect(window.mpv.setProperty.mock.calls).toContainEqual(['video-aspect-override', -1]);
    expect(window.mpv.setProperty.mock.calls).toContainEqual(['keepaspect', true]);
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(geometry).toHaveBeenCalledTimes(2);
    rerender({ activeView: 'none', layout: '2x2', previewRect: null, syncMpvGeometry });
    await settle();
    expect([geometry.mock.calls.length, syncMpvGeometry.mock.calls.length]).toEqual([2, 1]);
  });

  it('enters picture-in-picture from the guide and comes back with the strip as it was', () => {
    const changeView = vi.fn();
    const setCategoriesOpen = vi.fn();
    const { rerender } = renderHook((props) => usePipTransitions(props), {
      initialProps: { pipMode: false, categoriesOpen: true, changeView, setCategoriesOpen },
    });
    expect(changeView).not.toHaveBeenCalled();
    rerender({ pipMode: true, categoriesOpen: true, changeView, setCategoriesOpen });
    rerender({ pipMode: false, categoriesOpen: false, changeView, setCategoriesOpen });
    expect(changeView.mock.calls).toEqual([['none'], ['guide']]);
    expect(setCategoriesOpen.mock.calls).toEqual([[false], [true]]);
  });
});
