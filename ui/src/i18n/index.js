import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import { DEFAULT_LANGUAGE, DEFAULT_NAMESPACE, NAMESPACES } from './languages.js';
import { buildResources } from './resources.js';
import { readStartLanguage } from './startLanguage.js';

i18next.use(initReactI18next).init({
  resources: buildResources(),
  lng: readStartLanguage(),
  fallbackLng: DEFAULT_LANGUAGE,
  defaultNS: DEFAULT_NAMESPACE,
  ns: NAMESPACES,
  // React escapes what it renders; escaping here would show entities.
  interpolation: { escapeValue: false },
  returnNull: false,
  saveMissing: false,
  missingKeyHandler: () => {},
  react: { useSuspense: false },
  initAsync: false,
});

/** Every language is written left to right in this interface, Arabic, Persian and Urdu included. */
export function applyDocumentLanguage(code) {
  if (typeof document === 'undefined') return;
  document.documentElement.setAttribute('lang', code);
  document.documentElement.setAttribute('dir', 'ltr');
}

i18next.on('languageChanged', applyDocumentLanguage);
applyDocumentLanguage(i18next.language);

export default i18next;
