// The streaming services the TMDB catalogues can follow, in display order, with
// their TMDB watch-provider ids, tint and the logo's height (service view / home
// row) and filter (white-on-transparent logos of dark marks are inverted).
const service = (key, name, providers, tint, homeHeight = 24, filter = 'none') => Object.freeze({
  key, name, providers: Object.freeze(providers), tint, logo: `/services/${key}.svg`, logoHeight: Object.freeze({ view: 46, home: homeHeight }), filter,
});

export const STREAMING_SERVICES = Object.freeze([
  service('netflix', 'Netflix', [8], '#E50914'),
  service('disney', 'Disney+', [337], '#0E47A1', 38, 'brightness(0) invert(1)'),
  service('hulu', 'Hulu', [15], '#1CE783'),
  service('prime', 'Prime Video', [9, 119], '#00A8E1'),
  service('apple', 'Apple TV+', [350], '#FFFFFF'),
  service('max', 'Max', [1899, 384], '#9B6CFF'),
  service('paramount', 'Paramount+', [531, 582, 1715, 1854], '#0064FF', 36),
  service('peacock', 'Peacock', [386, 387], '#FF7112'),
]);

export const findStreamingService = (key) => STREAMING_SERVICES.find((entry) => entry.key === key) ?? null;

/** The provider ids of a service as TMDB is asked for them ("9|119"). */
export const providerFilter = (key) => findStreamingService(key)?.providers.join('|') ?? '';

export const serviceLogo = (key) => `/services/${key}.svg`;

export const TMDB_LANGUAGES = Object.freeze([
  ['en-US', 'English (US)'], ['es-ES', 'Español'], ['fr-FR', 'Français'], ['de-DE', 'Deutsch'], ['it-IT', 'Italiano'],
  ['pt-BR', 'Português (Brasil)'], ['pt-PT', 'Português (Portugal)'], ['ru-RU', 'Русский'], ['uk-UA', 'Українська'],
  ['pl-PL', 'Polski'], ['nl-NL', 'Nederlands'], ['tr-TR', 'Türkçe'], ['ar-SA', 'العربية'], ['fa-IR', 'فارسی'],
  ['hi-IN', 'हिन्दी'], ['ur-PK', 'اردو'], ['zh-CN', '简体中文'], ['zh-TW', '繁體中文'], ['ja-JP', '日本語'], ['ko-KR', '한국어'],
  ['el-GR', 'Ελληνικά'], ['hr-HR', 'Hrvatski'], ['bs-BA', 'Bosanski'], ['sr-RS', 'Српски'], ['sq-AL', 'Shqip'],
  ['vi-VN', 'Tiếng Việt'], ['sv-SE', 'Svenska'], ['da-DK', 'Dansk'], ['fi-FI', 'Suomi'], ['no-NO', 'Norsk'],
  ['cs-CZ', 'Čeština'], ['hu-HU', 'Magyar'], ['ro-RO', 'Română'], ['bg-BG', 'Български'], ['he-IL', 'עברית'],
  ['th-TH', 'ไทย'], ['id-ID', 'Bahasa Indonesia'], ['ms-MY', 'Bahasa Melayu'],
]);
