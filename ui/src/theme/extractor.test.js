import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { extractCurrentTheme, extractTemplate, gradientFields } from './extractor.js';
import { FONT_FACE_ELEMENT_ID } from './fonts.js';
import { themeSheetText } from './styles/presetRules.js';

const root = document.documentElement;
let sheet;
beforeAll(() => {
  sheet = document.createElement('style');
  sheet.textContent = themeSheetText();
  document.head.appendChild(sheet);
});
afterAll(() => sheet.remove());

describe('current-theme extractor', () => {
  it('reads the five stops of a solid gradient theme', () => {
    root.setAttribute('data-theme', 'solid-aurora');
    expect(extractCurrentTheme()).toMatchObject({
      backgroundType: 'gradient',
      gradientStart: '#0d2818', gradientColor4: '#164a40', gradientMiddle: '#1a5c5c', gradientColor5: '#1a4a6b', gradientEnd: '#1a2a5c',
      accentColor: '#34d399',
      textColor: '#ffffff',
      textSecondaryColor: '#ffffffb3',
      surfaceColor: '#ffffff', surfaceOpacity: 0.06,
      glassBlur: 24, glassSaturation: 180,
      customBlob1: '#00bfff', customBlob1Opacity: 0.55,
      showGlassBlobs: false,
    });
  });

  it('reads a dark theme as a solid background with the keyword bulbs', () => {
    root.setAttribute('data-theme', 'dark-crimson');
    expect(extractCurrentTheme()).toMatchObject({
      backgroundType: 'solid', backgroundColor: '#000000', accentColor: '#dc143c', customBlob1: '#ff0050', showGlassBlobs: false,
    });
  });

  it('reads the colours of the drawn bulbs', () => {
    root.setAttribute('data-theme', 'glass-ocean');
    const backdrop = document.createElement('div');
    backdrop.className = 'livetv-liquid-glass-bg';
    ['#112233', 'rgba(0, 212, 255, 0.4)', '#445566', '#778899'].forEach((colour, i) => {
      const blob = document.createElement('div');
      blob.className = `glass-blob blob-${i + 1}`;
      blob.style.setProperty('--blob-colour', colour);
      backdrop.appendChild(blob);
    });
    document.body.appendChild(backdrop);
    expect(extractCurrentTheme()).toMatchObject({
      customBlob1: '#112233', customBlob1Opacity: 1, customBlob2: '#00d4ff', customBlob2Opacity: 0.4, customBlob4: '#778899',
    });
    backdrop.remove();
  });

  it.each([
    [['#111111', '#222222', '#333333'], ['#111111', '#111111', '#222222', '#333333', '#333333']],
    [['#111111', '#222222', '#333333', '#444444'], ['#111111', '#111111', '#222222', '#444444', '#444444']],
    [['#111111', 'rgb(34, 34, 34)'], ['#111111', '#111111', '#111111', '#222222', '#222222']],
  ])('maps stops %j to start, color4, middle, color5 and end', (stops, expected) => {
    const f = gradientFields(stops);
    expect([f.gradientStart, f.gradientColor4, f.gradientMiddle, f.gradientColor5, f.gradientEnd]).toEqual(expected);
  });

  it('reads a template and puts the attribute, the variables and the font element back, even when reading fails', () => {
    root.setAttribute('data-theme', 'custom');
    root.style.setProperty('--accent-primary', '#ff0000');
    root.style.setProperty('--font-family', "'Fraunces', serif");
    const font = document.createElement('style');
    font.id = FONT_FACE_ELEMENT_ID;
    document.head.appendChild(font);

    expect(extractTemplate('glass-ocean')).toMatchObject({ backgroundType: 'gradient', gradientStart: '#0a1628', accentColor: '#22d3ee' });
    const failing = { getComputedStyle: () => { throw new Error('no style'); } };
    expect(() => extractTemplate('light', { view: failing })).toThrow('no style');

    expect(root.getAttribute('data-theme')).toBe('custom');
    expect(root.style.getPropertyValue('--accent-primary')).toBe('#ff0000');
    expect(root.style.getPropertyValue('--font-family')).toBe("'Fraunces', serif");
    expect(document.getElementById(FONT_FACE_ELEMENT_ID)).toBe(font);
    font.remove();
    root.removeAttribute('style');
  });
});
