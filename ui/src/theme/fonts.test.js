import { describe, expect, it, vi } from 'vitest';
import { FONT_FACE_ELEMENT_ID, applyFont, fontFaceRule, fontFamilyText, fontFormatOf } from './fonts.js';

const FONT = 'data:font/ttf;base64,AAEAAAALAIAAAwAwT1MvMg==';

function setUp() {
  document.getElementById(FONT_FACE_ELEMENT_ID)?.remove();
  const root = document.documentElement;
  root.style.removeProperty('--font-family');
  return { root, doc: document, warn: vi.fn() };
}

describe('fonts', () => {
  it.each([
    ['inter', 'en', "'Inter', system-ui, sans-serif"],
    ['fraunces', 'en', "'Fraunces', serif"],
    ['custom', 'en', "'Inter', system-ui, sans-serif"],
    ['switzer', 'zh-TW', "'Switzer', 'Microsoft JhengHei', 'PingFang TC', 'Noto Sans CJK TC', 'Heiti TC', sans-serif"],
    ['inter', 'zh-CN', "'Inter', 'Microsoft YaHei', 'PingFang SC', 'Noto Sans CJK SC', 'Source Han Sans SC', sans-serif"],
  ])('%s in %s is %s', (choice, language, text) => expect(fontFamilyText(choice, false, language)).toBe(text));

  it.each([['a.TTF', 'truetype'], ['a.otf', 'opentype'], ['a.woff', 'woff'], ['a.woff2', 'woff2'], ['a.bin', 'woff2']])(
    '%s has format %s',
    (name, format) => expect(fontFormatOf(name)).toBe(format),
  );

  it('writes an uploaded .ttf font into its font-face element and removes it for a named font', async () => {
    const ctx = setUp();
    await applyFont({ appFontFamily: 'custom', appCustomFontBase64: FONT, appCustomFontFormat: fontFormatOf('My.ttf') }, 'en', ctx);
    const element = document.getElementById(FONT_FACE_ELEMENT_ID);
    expect(element.textContent).toContain(`url("${FONT}") format("truetype")`);
    expect(element.textContent).toContain('font-weight: 100 900');
    expect(ctx.root.style.getPropertyValue('--font-family')).toBe("'custom-uploaded-font', sans-serif");
    await applyFont({ appFontFamily: 'inter' }, 'en', ctx);
    expect(document.getElementById(FONT_FACE_ELEMENT_ID)).toBeNull();
  });

  it.each([
    'data:font/ttf;base64,AAAA") format("woff"); } body { background: url("http://x',
    'http://example.com/font.ttf',
    'data:text/css;base64,AAAA',
    'data:font/ttf,AAAA',
  ])('builds no rule from %s', (url) => {
    const ctx = setUp();
    expect(fontFaceRule(url, 'truetype', ctx.warn)).toBeNull();
    applyFont({ appFontFamily: 'custom', appCustomFontBase64: url, appCustomFontFormat: 'truetype' }, 'en', ctx);
    expect(document.getElementById(FONT_FACE_ELEMENT_ID)).toBeNull();
    expect(ctx.root.style.getPropertyValue('--font-family')).toBe("'Inter', system-ui, sans-serif");
    expect(ctx.warn).toHaveBeenCalled();
  });

  it('accepts octet-stream and untyped data and an unknown format as woff2', () => {
    expect(fontFaceRule('data:application/octet-stream;base64,AAAA', 'x')).toContain('format("woff2")');
    expect(fontFaceRule('data:;base64,AAAA', 'woff')).toContain('format("woff")');
  });

  it('sets the family when a load ends, the last load to end winning, also on failure', async () => {
    const ctx = setUp();
    const loads = [];
    const loadFont = (font) => new Promise((resolve, reject) => loads.push({ font, resolve, reject }));
    const first = applyFont({ appFontFamily: 'fraunces' }, 'en', { ...ctx, loadFont });
    const second = applyFont({ appFontFamily: 'sentient' }, 'en', { ...ctx, loadFont });
    await Promise.resolve();
    await Promise.resolve();
    expect(loads.map((load) => load.font)).toEqual(["400 1em 'Fraunces'", "400 1em 'Sentient'"]);
    expect(ctx.root.style.getPropertyValue('--font-family')).toBe('');
    loads[1].resolve();
    await second;
    expect(ctx.root.style.getPropertyValue('--font-family')).toBe("'Sentient', serif");
    loads[0].reject(new Error('no such font'));
    await first;
    expect(ctx.root.style.getPropertyValue('--font-family')).toBe("'Fraunces', serif");
  });
});
