import { LANGUAGE_CODES, NAMESPACES } from './languages.js';

// Dictionaries live in locales/<language>/<namespace>.json. A language or a
// namespace without a file yet gets an empty dictionary, so its texts come from
// the English fallback.
const files = import.meta.glob('./locales/*/*.json', { eager: true, import: 'default' });

function dictionary(language, namespace) {
  return files[`./locales/${language}/${namespace}.json`] ?? {};
}

export function buildResources() {
  const resources = {};
  for (const language of LANGUAGE_CODES) {
    resources[language] = {};
    for (const namespace of NAMESPACES) {
      resources[language][namespace] = dictionary(language, namespace);
    }
  }
  return resources;
}
