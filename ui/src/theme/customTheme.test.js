// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { CUSTOM_VARIABLES, TEMPLATE_VARIABLES, customThemeVariables, normaliseCustomConfig } from './customTheme.js';
import { scrollbarHoverColour } from './hoverContrast.js';

describe('custom theme variables', () => {
  it('turn a configuration into the inline variables', () => {
    const { set, remove } = customThemeVariables({
      backgroundType: 'gradient',
      gradientStart: '#111', gradientMiddle: '#222222', gradientEnd: '#333333',
      accentColor: '#0f0',
      textColor: '#1A1A1A',
      surfaceColor: '#102030', surfaceOpacity: 0.95,
      surfaceBorderColor: '#fff', surfaceBorderOpacity: 0.2,
      glassBlur: 12, glassSaturation: 130, glassOverlayOpacity: 0.5,
      customBlob1: '#ff0000', customBlob1Opacity: 0.4,
      showGlassBlobs: false,
    });
    expect(set['--bg-primary']).toBe('linear-gradient(135deg, #111 0%, #111 25%, #222222 50%, #333333 75%, #333333 100%)');
    expect([1, 2, 3, 4, 5].map((n) => set[`--bg-gradient-${n}`])).toEqual(['#111', '#222222', '#333333', '#111', '#333333']);
    expect(set).toMatchObject({
      '--surface-color': 'rgba(16, 32, 48, 0.95)',
      '--surface-hover': 'rgba(16, 32, 48, 1)',
      '--surface-active': 'rgba(16, 32, 48, 1)',
      '--bg-secondary': 'rgba(16, 32, 48, 1)',
      '--bg-tertiary': 'rgba(16, 32, 48, 1)',
      '--bg-overlay': 'rgba(255, 255, 255, 0.85)',
      '--text-muted': 'rgba(0,0,0,0.5)',
      '--glass-shadow': '0 8px 32px rgba(0, 0, 0, 0.15)',
      '--surface-border': 'rgba(255, 255, 255, 0.2)',
      '--glass-border': '1px solid rgba(255, 255, 255, 0.2)',
      '--accent-glow': 'rgba(0, 255, 0, 0.4)',
      '--surface-glow': 'rgba(0, 255, 0, 0.15)',
      '--glass-blur': '12px',
      '--glass-saturation': '130%',
      '--glass-overlay-bg': 'rgba(8, 8, 12, 0.5)',
      '--custom-blob-1': 'rgba(255, 0, 0, 0.4)',
      '--custom-blob-2': 'rgba(255, 20, 147, 0.45)',
      '--glass-blob-opacity': '0',
      '--glass-blob-visibility': 'hidden',
      '--glass-blob-will-change': 'auto',
    });
    expect(remove).toContain('--custom-oled-black');
    expect(remove).toContain('--glass-settings-bg');
  });

  it('makes the backgrounds pure black for OLED', () => {
    const { set, remove } = customThemeVariables({ backgroundType: 'solid', backgroundColor: '#223344', oledBlack: true });
    expect(remove).toEqual([]);
    expect(set).toMatchObject({
      '--bg-primary': '#000000', '--bg-gradient-3': '#000000', '--bg-gradient-4': '#223344', '--glass-surface-bg': '#000000',
      '--bg-tertiary': '#050505', '--glass-settings-bg': '#080808', '--surface-glow': 'none', '--glass-blur': '0px',
      '--strip-filter': 'none', '--vs-scrollbar-thumb-bg': 'rgba(255, 255, 255, 0.12)', '--custom-oled-black': '1',
      '--glass-blob-visibility': 'visible',
    });
  });

  it('falls back field by field to the reset values', () => {
    const c = normaliseCustomConfig({
      accentColor: 'red', textColor: '#12', surfaceOpacity: Number.NaN, glassBlur: '8', backgroundColor: '#abcd', customBlob2: 'url(x)',
    });
    expect(c).toMatchObject({
      accentColor: '#00d4ff', textColor: '#ffffff', surfaceOpacity: 0.85, glassBlur: 20, backgroundColor: '#abcd',
      customBlob2: '#ff1493', backgroundType: 'solid', showGlassBlobs: true,
    });
    expect(customThemeVariables(null).set['--bg-primary']).toBe('#1a1a1a');
  });

  it('lists the variables a preset clears and a template read clears', () => {
    expect(CUSTOM_VARIABLES).toHaveLength(43);
    expect(new Set(CUSTOM_VARIABLES).size).toBe(43);
    expect(TEMPLATE_VARIABLES).toHaveLength(29);
    expect(TEMPLATE_VARIABLES.slice(-2)).toEqual(['--custom-blob-4', '--font-family']);
  });
});

describe('scroll bar hover colour', () => {
  it.each([
    ['#00d4ff', '#ffffff', '#00d4ff'],
    ['#202020', '#ffffff', '#ffffff'],
    ['#fff', '#000000', '#000000'],
    ['#0000cc', '#111', '#0000cc'],
    ['rgb(0, 0, 0)', '#ffffff', null],
    ['#00d4ff80', '#ffffff', null],
  ])('accent %s on text %s gives %s', (accent, text, expected) => {
    expect(scrollbarHoverColour(accent, text)).toBe(expected);
  });
});
