import { NAMESPACES } from './languages.js';

// Dictionaries live in locales/<language>/<namespace>.json. English, the
// fallback of every key, is bundled with the page; every other language is a
// chunk of its own, fetched when it is first used (at start for the start
// language, or when it is picked), so the page does not carry 24 of them.
const english = import.meta.glob('./locales/en/*.json', { eager: true, import: 'default' });
const others = import.meta.glob(['./locales/*/*.json', '!./locales/en/*.json'], { import: 'default' });

export function englishResources() {
  return { en: Object.fromEntries(NAMESPACES.map((namespace) => [namespace, english[`./locales/en/${namespace}.json`] ?? {}])) };
}

/** The translation instance's loader of the other languages; a namespace not written yet answers an empty dictionary. */
export const dictionaryBackend = {
  type: 'backend',
  init() {},
  read(language, namespace, callback) {
    const load = others[`./locales/${language}/${namespace}.json`];
    if (!load) {
      callback(null, {});
      return;
    }
    load().then((dictionary) => callback(null, dictionary), (error) => callback(error, null));
  },
};
