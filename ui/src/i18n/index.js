import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import { DEFAULT_LANGUAGE, DEFAULT_NAMESPACE, NAMESPACES } from './languages.js';
import { dictionaryBackend, englishResources } from './resources.js';
import { readStartLanguage } from './startLanguage.js';

const RIGHT_TO_LEFT = new Set(['ar', 'fa', 'ur']);
const FIRST_STRONG_ISOLATE = '\u2068';
const POP_DIRECTIONAL_ISOLATE = '\u2069';

/**
 * In a right-to-left language an inserted value (a channel name in Latin letters, a number) is set apart with
 * Unicode isolates, so it keeps its own direction and cannot reorder the words around it.
 */
export function isolateInserted(value, language = i18next.language) {
  return RIGHT_TO_LEFT.has(language) ? `${FIRST_STRONG_ISOLATE}${value}${POP_DIRECTIONAL_ISOLATE}` : value;
}

/** Settles once the start language's dictionaries are in; the page renders after it, so it never flashes English. */
export const translationsReady = i18next.use(initReactI18next).use(dictionaryBackend).init({
  resources: englishResources(),
  partialBundledLanguages: true,
  lng: readStartLanguage(),
  fallbackLng: DEFAULT_LANGUAGE,
  defaultNS: DEFAULT_NAMESPACE,
  ns: NAMESPACES,
  // React escapes what it renders, so nothing is HTML-escaped here: the escape hook only isolates values.
  interpolation: { escapeValue: true, escape: (value) => isolateInserted(value) },
  returnNull: false,
  saveMissing: false,
  missingKeyHandler: () => {},
  react: { useSuspense: false },
  initAsync: false,
});

/**
 * The layout runs left to right in every language, Arabic, Persian and Urdu included; in those the texts
 * themselves are marked right to left, so each short text takes its direction from its own words.
 */
export function applyDocumentLanguage(code) {
  if (typeof document === 'undefined') return;
  document.documentElement.setAttribute('lang', code);
  document.documentElement.setAttribute('dir', 'ltr');
  document.documentElement.toggleAttribute('data-rtl-text', RIGHT_TO_LEFT.has(code));
}

i18next.on('languageChanged', applyDocumentLanguage);
applyDocumentLanguage(i18next.language);

export default i18next;
