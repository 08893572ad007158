// What language a player track is in, and which tracks are closed captions.
import { LANGUAGE_NAMES, THREE_LETTER_CODES, TWO_LETTER_CODES, languageCodeForName, languageNameForCode } from '../subtitles/index.js';

const CC_TITLE = /\bcc[1-4]\b|^cc$|closed captions?|cea-?608|cea-?708|eia-?608|eia-?708|teletext|dvb_subtitle|dvb_teletext|scte-?2[07]|\[cc\]|\(cc\)/;
const CC_CODEC = /eia_?608|cea_?608|eia_?708|cea_?708|teletext|dvb_subtitle|dvb_teletext|cc_dec|scte_?2[07]/;
const CC_LANGUAGE_HINT = /cc[1-4]|closed caption|cea-608|eia-608|teletext/i;

/** A language text ("eng", "English", "en") as its two-letter code; unknown text gives its first two letters. */
export function normalizeLanguageCode(text) {
  const value = String(text ?? '').trim().toLowerCase();
  if (value === '') return '';
  return languageCodeForName(languageNameForCode(value));
}

// Subtitle files saved by the addon and subtitle-service downloads carry the language in their name.
function languageFromFileName(fileName) {
  const name = String(fileName).split(/[\\/]/).pop();
  const parts = name.split('__');
  if (name.startsWith('stremio__') && parts.length >= 5) return parts[4];
  if ((name.startsWith('subsource__') || name.startsWith('opensubtitles__')) && parts.length >= 3) return parts[2];
  return null;
}

/** The two-letter language of a track: from its file name, its language tag, then its title. */
export function trackLanguage(track) {
  if (!track) return '';
  const fileName = track['external-filename'];
  if (track.external && fileName) {
    const fromName = languageFromFileName(fileName);
    if (fromName !== null) return normalizeLanguageCode(fromName);
  }
  const lang = normalizeLanguageCode(track.lang);
  if (lang !== '') return lang;
  const title = String(track.title ?? '').toLowerCase();
  if (title === '') return '';
  const code = THREE_LETTER_CODES.find((entry) => title.includes(entry));
  if (code) return languageCodeForName(LANGUAGE_NAMES[code]);
  const named = TWO_LETTER_CODES.find((entry) => title.includes(LANGUAGE_NAMES[entry]));
  if (named) return named;
  return CC_LANGUAGE_HINT.test(title) ? 'en' : '';
}

/** Closed captions and teletext pages, by title or codec: never picked automatically. */
export function isClosedCaptionTrack(track) {
  const title = String(track?.title ?? '').toLowerCase();
  const codec = String(track?.codec ?? '').toLowerCase();
  return CC_TITLE.test(title) || CC_CODEC.test(codec);
}

export const isForcedTrack = (track) => /forced|forçado/.test(String(track?.title ?? '').toLowerCase());
