// The streaming services the TMDB catalogues can follow, with their TMDB watch-provider ids.
export const STREAMING_SERVICES = Object.freeze([
  { key: 'netflix', name: 'Netflix', providers: [8] },
  { key: 'disney', name: 'Disney+', providers: [337] },
  { key: 'hulu', name: 'Hulu', providers: [15] },
  { key: 'prime', name: 'Prime Video', providers: [9, 119] },
  { key: 'apple', name: 'Apple TV+', providers: [350] },
  { key: 'max', name: 'Max', providers: [1899, 384] },
  { key: 'paramount', name: 'Paramount+', providers: [531, 582, 1715, 1854] },
  { key: 'peacock', name: 'Peacock', providers: [386, 387] },
]);

/** The provider ids of a service as TMDB is asked for them ("9|119"). */
export const providerFilter = (key) => STREAMING_SERVICES.find((service) => service.key === key)?.providers.join('|') ?? '';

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
