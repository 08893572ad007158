import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { installFakeShell } from '../test/fakeShell.js';
import { effectiveAspect, usePipTransitions, useVideoArea } from './useVideoArea.js';

let geometry;
beforeEach(() => {
  geometry = vi.fn(() => null);
  installFakeShell({ commands: { mpv_set_geometry: geometry } });
  window.mpv = { setProperty: vi.fn(async () => {}) };
});
const settle = () => act(async () => { await new Promise((resolve) => setTimeout(resolve, 0)); });

describe('the video area', () => {
  it('fills the window on entering "none" and again on window focus', async () => {
    const { rerender } = renderHook((props) => useVideoArea(props), {
      initialProps: { activeView: 'guide', previewRect: null },
    });
    await settle();
    expect(geometry).not.toHaveBeenCalled();
    rerender({ activeView: 'none', previewRect: null });
    await settle();
    expect(window.mpv.setProperty.mock.calls).toContainEqual(['video-aspect-override', -1]);
    expect(window.mpv.setProperty.mock.calls).toContainEqual(['keepaspect', true]);
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(geometry).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['the chosen shape over the video', { activeView: 'none', chosen: '16:9' }, '16:9'],
    ['"fit" under any view', { activeView: 'guide', chosen: '16:9', pipChosen: '4:3' }, 'fit'],
    ['the chosen shape in the sports preview', { activeView: 'sports', chosen: 'fill' }, 'fill'],
    ['the picture-in-picture shape in the small window', { activeView: 'none', pipMode: true, chosen: 'fill', pipChosen: '4:3' }, '4:3'],
    ['"fit" for a shape the player does not know', { activeView: 'none', chosen: '21:9' }, 'fit'],
  ])('shows %s', (_name, state, shape) => {
    expect(effectiveAspect(state)).toBe(shape);
  });

  it('applies the shape on the video and under a view, with the full-window reset', async () => {
    const { rerender } = renderHook((props) => useVideoArea(props), {
      initialProps: { activeView: 'none', previewRect: null, aspect: 'stretch' },
    });
    await settle();
    expect(window.mpv.setProperty.mock.calls).toEqual(expect.arrayContaining([['video-zoom', 0], ['keepaspect', false], ['panscan', 0]]));
    window.mpv.setProperty.mockClear();
    rerender({ activeView: 'guide', previewRect: { left: 0, top: 0, width: 10, height: 10 }, aspect: 'fit' });
    await settle();
    expect(window.mpv.setProperty.mock.calls).toEqual([['video-aspect-override', -1], ['panscan', 0], ['keepaspect', true]]);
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
