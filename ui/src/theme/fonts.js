// The application font: the family text of --font-family and, for an uploaded
// font, the font-face rule of the `custom-theme-font-face` element.
export const FONT_FACE_ELEMENT_ID = 'custom-theme-font-face';
export const FONT_CHOICES = ['inter', 'switzer', 'cabinet-grotesk', 'fraunces', 'sentient', 'custom'];

const DEFAULT_FAMILY = "'Inter', system-ui, sans-serif";
const NAMED = {
  inter: { family: DEFAULT_FAMILY, load: 'Inter' },
  switzer: { family: "'Switzer', sans-serif", load: 'Switzer' },
  sentient: { family: "'Sentient', serif", load: 'Sentient' },
  fraunces: { family: "'Fraunces', serif", load: 'Fraunces' },
  'cabinet-grotesk': { family: "'Cabinet Grotesk', sans-serif", load: 'Cabinet Grotesk' },
};
const CUSTOM_FAMILY = "'custom-uploaded-font', sans-serif";
const TRADITIONAL = "'Microsoft JhengHei', 'PingFang TC', 'Noto Sans CJK TC', 'Heiti TC', sans-serif";
const SIMPLIFIED = "'Microsoft YaHei', 'PingFang SC', 'Noto Sans CJK SC', 'Source Han Sans SC', sans-serif";

const FORMATS = new Set(['truetype', 'opentype', 'woff', 'woff2']);
// Only a base64 data URL of a font type (or octet-stream, or none) becomes
// part of the rule: anything else could close the url() and add rules.
const FONT_DATA_URL = /^data:(?:(?:font\/[a-z0-9.+-]+|application\/(?:font-[a-z0-9.+-]+|x-font-[a-z0-9.+-]+|vnd\.ms-fontobject|octet-stream))?;)?base64,[A-Za-z0-9+/=]+$/i;

/** The CSS format of a font file, from its name. */
export function fontFormatOf(fileName) {
  const name = String(fileName ?? '').toLowerCase();
  if (name.endsWith('.ttf')) return 'truetype';
  if (name.endsWith('.otf')) return 'opentype';
  if (name.endsWith('.woff')) return 'woff';
  return 'woff2';
}

/** The --font-family text for a choice, with CJK fall-backs for a Chinese interface. */
export function fontFamilyText(choice, hasCustomData, language) {
  let text = DEFAULT_FAMILY;
  if (NAMED[choice]) text = NAMED[choice].family;
  else if (choice === 'custom' && hasCustomData) text = CUSTOM_FAMILY;
  const lang = String(language ?? '').toLowerCase();
  if (!lang.startsWith('zh')) return text;
  const first = text.split(',')[0].trim();
  return `${first}, ${lang === 'zh-tw' ? TRADITIONAL : SIMPLIFIED}`;
}

/** The family to load before switching, or null when nothing is loaded first. */
export function fontToLoad(choice) {
  return NAMED[choice]?.load ?? null;
}

/** The font-face rule of an uploaded font, or null (with a warning) when its data is not a font data URL. */
export function fontFaceRule(dataUrl, format, warn = console.warn) {
  if (typeof dataUrl !== 'string' || !FONT_DATA_URL.test(dataUrl)) {
    warn('custom font ignored: its data is not a base64 font data URL');
    return null;
  }
  const cssFormat = FORMATS.has(format) ? format : 'woff2';
  return `@font-face { font-family: 'custom-uploaded-font'; src: url("${dataUrl}") format("${cssFormat}"); `
    + 'font-weight: 100 900; font-style: normal; font-display: block; }';
}

/**
 * Applies the font settings to the document: the font-face element for an
 * uploaded font, then --font-family (after loading a named font; the last
 * load to finish wins, as the loads may end out of order).
 */
export function applyFont({ appFontFamily, appCustomFontBase64, appCustomFontFormat }, language, { root, doc, loadFont, warn }) {
  const choice = FONT_CHOICES.includes(appFontFamily) ? appFontFamily : 'inter';
  let rule = null;
  if (choice === 'custom' && appCustomFontBase64) rule = fontFaceRule(appCustomFontBase64, appCustomFontFormat, warn);
  let element = doc.getElementById(FONT_FACE_ELEMENT_ID);
  if (rule) {
    if (!element) {
      element = doc.createElement('style');
      element.id = FONT_FACE_ELEMENT_ID;
      doc.head.appendChild(element);
    }
    if (element.textContent !== rule) element.textContent = rule;
  } else {
    element?.remove();
  }

  const family = fontFamilyText(choice, Boolean(rule), language);
  if (root.style.getPropertyValue('--font-family') === family) return undefined;
  const setFamily = () => root.style.setProperty('--font-family', family);
  const load = fontToLoad(choice);
  if (!load || !loadFont) {
    setFamily();
    return undefined;
  }
  return Promise.resolve().then(() => loadFont(`400 1em '${load}'`)).then(setFamily, setFamily);
}
