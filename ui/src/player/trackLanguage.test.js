import { describe, expect, it } from 'vitest';
import { languageCodeForName, languageNameForCode, LANGUAGE_NAMES, TWO_LETTER_CODES } from '../subtitles/languages.js';
import { isClosedCaptionTrack, normalizeLanguageCode, trackLanguage } from './trackLanguage.js';

describe('language map', () => {
  it('holds 73 languages, each two-letter code with both three-letter forms', () => {
    expect(TWO_LETTER_CODES).toHaveLength(73);
    for (const [code, name] of [['ger', 'german'], ['deu', 'german'], ['fre', 'french'], ['fra', 'french'],
      ['chi', 'chinese'], ['zho', 'chinese'], ['irl', 'irish'], ['gle', 'irish'], ['cy', 'welsh'], ['wel', 'welsh']]) {
      expect(LANGUAGE_NAMES[code]).toBe(name);
    }
  });

  it('converts both ways with the documented fallbacks', () => {
    expect(languageNameForCode('')).toBe('english');
    expect(languageNameForCode('KLINGON')).toBe('klingon');
    expect(languageCodeForName('Portuguese')).toBe('pt');
    expect(languageCodeForName('klingon')).toBe('kl');
  });
});

describe('language codes', () => {
  it.each([
    ['eng', 'en'], ['english', 'en'], ['en', 'en'], ['ENG', 'en'], ['ger', 'de'], ['deu', 'de'], ['irl', 'ga'],
    ['xyz', 'xy'], ['', ''], [undefined, ''],
  ])('%s gives %s', (text, code) => {
    expect(normalizeLanguageCode(text)).toBe(code);
  });
});

describe('track language', () => {
  it.each([
    ['an addon subtitle file', { external: true, 'external-filename': 'C:\\subs\\stremio__tt1__1__2__fre__x.srt', lang: 'eng' }, 'fr'],
    ['a subtitle service file', { external: true, 'external-filename': '/tmp/subsource__99__spa__Movie.srt' }, 'es'],
    ['the language tag', { lang: 'ger', title: 'English' }, 'de'],
    ['a three-letter code in the title', { title: 'Track 2 [ita]' }, 'it'],
    ['a language name in the title', { title: 'Dutch (SDH)' }, 'nl'],
    ['a caption title', { title: 'EIA-608' }, 'en'],
    ['nothing to go by', { title: 'Track 3' }, ''],
  ])('comes from %s', (name, track, code) => {
    expect(trackLanguage(track)).toBe(code);
  });

  it.each([
    [{ title: 'CC1' }, true], [{ title: 'cc' }, true], [{ title: 'English [CC]' }, true], [{ title: 'Closed Captions' }, true],
    [{ title: 'Teletext 888' }, true], [{ codec: 'eia_608' }, true], [{ codec: 'dvb_teletext' }, true],
    [{ title: 'SCTE-27' }, true], [{ title: 'English', codec: 'subrip' }, false], [{ title: 'Accent' }, false],
  ])('closed captions: %o is %s', (track, expected) => {
    expect(isClosedCaptionTrack(track)).toBe(expected);
  });
});
