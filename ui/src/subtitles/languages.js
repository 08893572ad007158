// Language codes as players, files and subtitle services write them: the
// ISO 639-1 two-letter code and the ISO 639-2 bibliographic and terminology
// three-letter codes of each language, with its lower-case English name.

const LANGUAGES = [
  ['afrikaans', 'af', 'afr', 'afr'], ['albanian', 'sq', 'alb', 'sqi'], ['amharic', 'am', 'amh', 'amh'],
  ['arabic', 'ar', 'ara', 'ara'], ['armenian', 'hy', 'arm', 'hye'], ['azerbaijani', 'az', 'aze', 'aze'],
  ['basque', 'eu', 'baq', 'eus'], ['bengali', 'bn', 'ben', 'ben'], ['bulgarian', 'bg', 'bul', 'bul'],
  ['burmese', 'my', 'bur', 'mya'], ['catalan', 'ca', 'cat', 'cat'], ['chinese', 'zh', 'chi', 'zho'],
  ['croatian', 'hr', 'hrv', 'hrv'], ['czech', 'cs', 'cze', 'ces'], ['danish', 'da', 'dan', 'dan'],
  ['dutch', 'nl', 'dut', 'nld'], ['english', 'en', 'eng', 'eng'], ['estonian', 'et', 'est', 'est'],
  ['finnish', 'fi', 'fin', 'fin'], ['french', 'fr', 'fre', 'fra'], ['galician', 'gl', 'glg', 'glg'],
  ['georgian', 'ka', 'geo', 'kat'], ['german', 'de', 'ger', 'deu'], ['greek', 'el', 'gre', 'ell'],
  ['gujarati', 'gu', 'guj', 'guj'], ['hebrew', 'he', 'heb', 'heb'], ['hindi', 'hi', 'hin', 'hin'],
  ['hungarian', 'hu', 'hun', 'hun'], ['icelandic', 'is', 'ice', 'isl'], ['indonesian', 'id', 'ind', 'ind'],
  ['irish', 'ga', 'gle', 'gle'], ['italian', 'it', 'ita', 'ita'], ['japanese', 'ja', 'jpn', 'jpn'],
  ['kannada', 'kn', 'kan', 'kan'], ['kazakh', 'kk', 'kaz', 'kaz'], ['khmer', 'km', 'khm', 'khm'],
  ['korean', 'ko', 'kor', 'kor'], ['kyrgyz', 'ky', 'kir', 'kir'], ['lao', 'lo', 'lao', 'lao'],
  ['latin', 'la', 'lat', 'lat'], ['latvian', 'lv', 'lav', 'lav'], ['lithuanian', 'lt', 'lit', 'lit'],
  ['malay', 'ms', 'may', 'msa'], ['malayalam', 'ml', 'mal', 'mal'], ['maltese', 'mt', 'mlt', 'mlt'],
  ['marathi', 'mr', 'mar', 'mar'], ['mongolian', 'mn', 'mon', 'mon'], ['nepali', 'ne', 'nep', 'nep'],
  ['norwegian', 'no', 'nor', 'nor'], ['persian', 'fa', 'per', 'fas'], ['polish', 'pl', 'pol', 'pol'],
  ['portuguese', 'pt', 'por', 'por'], ['punjabi', 'pa', 'pan', 'pan'], ['romanian', 'ro', 'rum', 'ron'],
  ['russian', 'ru', 'rus', 'rus'], ['serbian', 'sr', 'srp', 'srp'], ['sinhala', 'si', 'sin', 'sin'],
  ['slovak', 'sk', 'slo', 'slk'], ['slovenian', 'sl', 'slv', 'slv'], ['spanish', 'es', 'spa', 'spa'],
  ['swahili', 'sw', 'swa', 'swa'], ['swedish', 'sv', 'swe', 'swe'], ['tagalog', 'tl', 'tgl', 'tgl'],
  ['tamil', 'ta', 'tam', 'tam'], ['telugu', 'te', 'tel', 'tel'], ['thai', 'th', 'tha', 'tha'],
  ['turkish', 'tr', 'tur', 'tur'], ['ukrainian', 'uk', 'ukr', 'ukr'], ['urdu', 'ur', 'urd', 'urd'],
  ['uzbek', 'uz', 'uzb', 'uzb'], ['vietnamese', 'vi', 'vie', 'vie'], ['welsh', 'cy', 'wel', 'cym'],
  ['zulu', 'zu', 'zul', 'zul'],
];

/** Code -> name, two-letter codes first, then the three-letter ones in table order. */
export const LANGUAGE_NAMES = Object.freeze(Object.fromEntries([
  ...LANGUAGES.map(([name, two]) => [two, name]),
  ...LANGUAGES.flatMap(([name, , bibliographic, terminology]) => [[bibliographic, name], [terminology, name]]),
  ['irl', 'irish'],
]));

/** The two-letter codes, in table order. */
export const TWO_LETTER_CODES = Object.freeze(LANGUAGES.map(([, two]) => two));

/** The three-letter codes (both forms, each once), in table order. */
export const THREE_LETTER_CODES = Object.freeze([...new Set(Object.keys(LANGUAGE_NAMES).filter((code) => code.length === 3))]);

/** The English name of a code; an empty code is English, an unknown one its own lower-cased text. */
export function languageNameForCode(code) {
  const text = String(code ?? '').trim().toLowerCase();
  if (text === '') return 'english';
  return Object.hasOwn(LANGUAGE_NAMES, text) ? LANGUAGE_NAMES[text] : text;
}

/** The first code, two-letter first, of a language name; otherwise the name's first two letters. */
export function languageCodeForName(name) {
  const text = String(name ?? '').trim().toLowerCase();
  const found = TWO_LETTER_CODES.find((code) => LANGUAGE_NAMES[code] === text)
    ?? THREE_LETTER_CODES.find((code) => LANGUAGE_NAMES[code] === text);
  return found ?? text.slice(0, 2);
}
