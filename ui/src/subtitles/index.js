// The subtitles feature's door: what other features may use.
export { LANGUAGE_NAMES, THREE_LETTER_CODES, TWO_LETTER_CODES, languageCodeForName, languageNameForCode } from './languages.js';
export { decodeSubtitleBytes } from './decode.js';
export { extractZipEntry, listZipSubtitleEntries } from './zip.js';
export { openSubtitles, subSource } from './services.js';
export { default as SubtitlesScreen } from './settings/SubtitlesScreen.jsx';
