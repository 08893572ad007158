// The interface languages, in the order the language picker lists them.
export const LANGUAGES = [
  { code: 'en', label: 'English' },
  { code: 'fr', label: 'Français' },
  { code: 'ar', label: 'العربية' },
  { code: 'tr', label: 'Türkçe' },
  { code: 'es', label: 'Español' },
  { code: 'pt-BR', label: 'Português (Brasil)' },
  { code: 'it', label: 'Italiano' },
  { code: 'de', label: 'Deutsch' },
  { code: 'pl', label: 'Polski' },
  { code: 'sr', label: 'Srpski' },
  { code: 'hr', label: 'Hrvatski' },
  { code: 'bs', label: 'Bosanski' },
  { code: 'sq', label: 'Shqip' },
  { code: 'ru', label: 'Русский' },
  { code: 'el', label: 'Ελληνικά' },
  { code: 'nl', label: 'Nederlands' },
  { code: 'fa', label: 'فارسی' },
  { code: 'hi', label: 'हिन्दी' },
  { code: 'ur', label: 'اردو' },
  { code: 'zh-CN', label: '简体中文' },
  { code: 'zh-TW', label: '繁體中文' },
  { code: 'vi', label: 'Tiếng Việt' },
  { code: 'hu', label: 'Magyar' },
  { code: 'uk', label: 'Українська' },
];

export const LANGUAGE_CODES = LANGUAGES.map((language) => language.code);

export const DEFAULT_LANGUAGE = 'en';

/** Exact match only: "pt" or "PT-BR" are not supported codes. */
export function isSupportedLanguage(code) {
  return typeof code === 'string' && LANGUAGE_CODES.includes(code);
}

// Every language carries the same namespaces; `common` is the default one.
export const NAMESPACES = [
  'common', 'nav', 'settings', 'time', 'sports', 'vod', 'dvr', 'epg', 'live', 'nuvio', 'player',
  'stremio', 'cast', 'subtitles', 'logoEditor', 'customGroup', 'widgets', 'playlist', 'tvShows',
  'updates', 'discord', 'probe', 'search', 'multiview', 'downloads',
];

export const DEFAULT_NAMESPACE = 'common';
