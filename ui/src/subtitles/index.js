// The subtitles feature's door: what other features may use. It stays free of
// the shell so that plain modules (the player's track choice) can read the
// language map; the clients wired to the shell and the settings store load on
// demand.
export { LANGUAGE_NAMES, THREE_LETTER_CODES, TWO_LETTER_CODES, languageCodeForName, languageNameForCode } from './languages.js';
export { decodeSubtitleBytes } from './decode.js';
export { extractZipEntry, listZipSubtitleEntries } from './zip.js';
export { createOpenSubtitlesClient } from './openSubtitles.js';
export { createSubSourceClient } from './subSource.js';

/** The OpenSubtitles and SubSource clients as the program uses them: `{ openSubtitles, subSource }`. */
export const loadSubtitleServices = () => import('./services.js');
