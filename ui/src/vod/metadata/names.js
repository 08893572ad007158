// English names of the language and country codes TMDB answers with.

const THREE_LETTER = Object.freeze({
  kor: 'ko', chn: 'zh', zho: 'zh', chi: 'zh', eng: 'en', jpn: 'ja', fre: 'fr', fra: 'fr', ger: 'de', deu: 'de',
  spa: 'es', ita: 'it', por: 'pt', rus: 'ru', hin: 'hi', ara: 'ar', tur: 'tr', dut: 'nl', nld: 'nl', pol: 'pl',
  swe: 'sv', dan: 'da', fin: 'fi', nor: 'no', cze: 'cs', ces: 'cs', gre: 'el', ell: 'el', heb: 'he', hun: 'hu',
  ind: 'id', tha: 'th', vie: 'vi', ukr: 'uk', cat: 'ca', ron: 'ro', rum: 'ro', slk: 'sk', slo: 'sk', bul: 'bg',
  hrv: 'hr', srp: 'sr', tam: 'ta', tel: 'te', mal: 'ml', kan: 'kn', mar: 'mr', ben: 'bn', pan: 'pa', guj: 'gu',
  urd: 'ur', fas: 'fa', per: 'fa', fil: 'tl', tgl: 'tl',
});

const COUNTRY_WORDS = Object.freeze({ USA: 'United States', UK: 'United Kingdom' });

function englishName(type, code) {
  try {
    return new Intl.DisplayNames(['en'], { type, fallback: 'none' }).of(code) ?? null;
  } catch {
    // Not a well-formed code.
    return null;
  }
}

const capitalised = (text) => text.charAt(0).toUpperCase() + text.slice(1);
const looksLikeAName = (text) => text.length > 3 && /^\p{Lu}\p{Ll}/u.test(text);

/** The English name of a language code, helped by a TMDB `spoken_languages` list; "" for none. */
export function languageDisplayName(code, spokenLanguages) {
  const raw = typeof code === 'string' ? code.trim() : '';
  if (raw === '') return '';
  const lower = raw.toLowerCase();
  const twoLetter = THREE_LETTER[lower] ?? lower;
  const spoken = (Array.isArray(spokenLanguages) ? spokenLanguages : [])
    .find((entry) => entry?.iso_639_1 === twoLetter || entry?.iso_639_1 === raw);
  if (spoken) return spoken.english_name || spoken.name || raw;
  const known = englishName('language', twoLetter);
  if (known && known.toLowerCase() !== twoLetter) return known;
  return looksLikeAName(raw) ? raw : capitalised(raw);
}

function countryName(code) {
  const text = String(code).trim();
  if (COUNTRY_WORDS[text]) return COUNTRY_WORDS[text];
  if (/^[A-Za-z]{2}$/.test(text)) return englishName('region', text.toUpperCase()) ?? text;
  return text;
}

const joined = (names) => names.filter(Boolean).join(', ');

/**
 * The countries of a title: the origin codes first, else the production
 * countries (TMDB entries or a plain text); "" for none.
 */
export function countryDisplayName(countries, originCodes) {
  const origins = (Array.isArray(originCodes) ? originCodes : []).filter((code) => typeof code === 'string' && code.trim());
  if (origins.length > 0) return joined(origins.map(countryName));
  if (Array.isArray(countries) && countries.length > 0) {
    return joined(countries.map((entry) => {
      if (typeof entry === 'string') return countryName(entry);
      const code = typeof entry?.iso_3166_1 === 'string' ? entry.iso_3166_1.trim() : '';
      return (/^[A-Za-z]{2}$/.test(code) ? englishName('region', code.toUpperCase()) : null) ?? entry?.name ?? code;
    }));
  }
  if (typeof countries === 'string' && countries.trim()) return joined(countries.split(',').map(countryName));
  return '';
}
