import { afterEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import { SETTINGS_DEFAULTS } from '../settings/defaults.js';
import { createThemeApplier, installThemeApplier, zoomOf } from './applier.js';
import { CUSTOM_VARIABLES } from './customTheme.js';

const root = document.documentElement;
const base = { ...SETTINGS_DEFAULTS, language: 'en' };

function fresh(options = {}) {
  root.removeAttribute('style');
  root.removeAttribute('data-theme');
  root.className = '';
  return createThemeApplier({ switchDesign: vi.fn(), loadFont: null, ...options });
}

afterEach(() => {
  root.removeAttribute('style');
  root.className = '';
});

describe('theme applier', () => {
  it('re-applies nothing when the inputs did not change', () => {
    const apply = fresh();
    apply(base);
    const attribute = vi.spyOn(root, 'setAttribute');
    const property = vi.spyOn(root.style, 'setProperty');
    apply({ ...base, customThemeConfig: { ...base.customThemeConfig } });
    expect(attribute).not.toHaveBeenCalled();
    expect(property).not.toHaveBeenCalled();
    apply({ ...base, channelFontSize: 15 });
    expect(property.mock.calls).toEqual([['--channel-font-size', '15px']]);
    expect(attribute).not.toHaveBeenCalled();
    vi.restoreAllMocks();
  });

  it('removes every inline custom variable when the configuration changes under a preset', () => {
    const apply = fresh();
    apply({ ...base, theme: 'custom', customThemeConfig: { ...base.customThemeConfig, oledBlack: true } });
    expect(root.getAttribute('data-theme')).toBe('custom');
    expect(CUSTOM_VARIABLES.filter((name) => root.style.getPropertyValue(name) !== '')).toHaveLength(43);
    apply({ ...base, theme: 'custom', customThemeConfig: base.customThemeConfig });
    expect(root.style.getPropertyValue('--custom-oled-black')).toBe('');
    apply({ ...base, theme: 'glass-ocean', customThemeConfig: { ...base.customThemeConfig, accentColor: '#ff0000' } });
    expect(root.getAttribute('data-theme')).toBe('glass-ocean');
    expect(CUSTOM_VARIABLES.filter((name) => root.style.getPropertyValue(name) !== '')).toEqual([]);
  });

  it('sets the hover colour from the accent it reads back', () => {
    const apply = fresh();
    apply({ ...base, theme: 'custom', customThemeConfig: { accentColor: '#202020', backgroundType: 'solid' } });
    expect(root.style.getPropertyValue('--scrollbar-hover-color')).toBe('#ffffff');
    apply({ ...base, theme: 'custom', customThemeConfig: { accentColor: '#00d4ff', backgroundType: 'solid' } });
    expect(root.style.getPropertyValue('--scrollbar-hover-color')).toBe('#00d4ff');
    // A preset's colours come from its own rule, an unknown id's from the default look.
    apply({ ...base, theme: 'light', customThemeConfig: null });
    expect(root.style.getPropertyValue('--scrollbar-hover-color')).toBe('#0071e3');
    apply({ ...base, theme: 'retired-theme', customThemeConfig: null });
    expect(root.style.getPropertyValue('--scrollbar-hover-color')).toBe('#00d4ff');
  });

  it.each([
    ['dark-cyan', null, true],
    ['light', null, true],
    ['glass-ocean', null, false],
    ['custom', { surfaceOpacity: 0.85 }, false],
    ['custom', { surfaceOpacity: 0.9 }, true],
    ['custom', { surfaceOpacity: 0.2, oledBlack: true }, true],
  ])('marks %s (%j) as drawn with opaque surfaces: %s', (theme, config, opaque) => {
    const apply = fresh();
    apply({ ...base, theme: 'glass-ocean' });
    apply({ ...base, theme, customThemeConfig: config && { ...base.customThemeConfig, ...config } });
    expect(root.getAttribute('data-opaque-surfaces')).toBe(opaque ? 'true' : null);
  });

  it('turns sizes, switches and the scale into document state', () => {
    const switchDesign = vi.fn();
    const resized = vi.fn();
    window.addEventListener('resize', resized);
    const apply = fresh({ switchDesign });
    apply({
      ...base, epgProgramFontSize: 9, flatChrome: true, oledBlack: true, channelLogoRoundEdges: false, epgLogoDisplay: 'rectangle',
      stremioBadgeSize: 150, widgetBgOpacity: 0.4, channelInfoOverlayOpacity: 70, enableCustomScrollbarWidth: true,
      customScrollbarWidth: 14, modernUiEnabled: false,
    });
    window.removeEventListener('resize', resized);
    const value = (name) => root.style.getPropertyValue(name);
    expect([value('--prog-title-font-size'), value('--prog-desc-font-size')]).toEqual(['9px', '8px']);
    expect(root.classList.contains('flat-chrome')).toBe(true);
    expect(root.classList.contains('logo-sharp-edges')).toBe(true);
    expect(root.classList.contains('epg-rectangle-logos')).toBe(true);
    expect(root.getAttribute('data-oled')).toBe('true');
    expect(root.getAttribute('data-custom-scrollbar')).toBe('true');
    expect(value('--channel-logo-radius')).toBe('0px');
    expect(value('--stremio-badge-scale')).toBe('1.5');
    expect(value('--widget-bg-opacity')).toBe('0.4');
    expect(value('--cio-bg-opacity')).toBe('0.7');
    expect(value('--scrollbar-width')).toBe('14px');
    expect(value('--app-zoom')).toBe('1');
    expect(resized).toHaveBeenCalledTimes(1);
    expect(switchDesign).toHaveBeenCalledWith('v1');
  });

  it.each([[100, 1], [110, 1.1], [0, 0.7], [1000, 1.5], ['abc', 1], [null, 1], [69, 0.7]])('scale %s gives zoom %s', (scale, zoom) => {
    expect(zoomOf(scale)).toBe(zoom);
  });

  it('follows the store once installed', () => {
    const store = create(() => ({ ...base }));
    fresh();
    const stop = installThemeApplier(store, { switchDesign: vi.fn(), loadFont: null });
    expect(root.getAttribute('data-theme')).toBe('dark-cyan');
    store.setState({ theme: 'light' });
    expect(root.getAttribute('data-theme')).toBe('light');
    stop();
  });

  it('adds scroll-turbo in the next frame while scrolling and drops it 120 ms after', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    const apply = fresh();
    apply({ ...base, reduceEffectsWhileScrolling: true });
    document.dispatchEvent(new Event('scroll'));
    document.dispatchEvent(new Event('scroll'));
    expect(root.classList.contains('scroll-turbo')).toBe(false);
    vi.advanceTimersToNextFrame();
    expect(root.classList.contains('scroll-turbo')).toBe(true);
    vi.advanceTimersByTime(103); // 16 ms frame + 103 ms: 1 ms before the 120 ms quiet time
    expect(root.classList.contains('scroll-turbo')).toBe(true);
    vi.advanceTimersByTime(1);
    expect(root.classList.contains('scroll-turbo')).toBe(false);
    document.dispatchEvent(new Event('scroll'));
    vi.advanceTimersToNextFrame();
    apply({ ...base, reduceEffectsWhileScrolling: false });
    expect(root.classList.contains('scroll-turbo')).toBe(false);
    vi.useRealTimers();
  });
});
