import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import en from './en.json';

i18next.use(initReactI18next).init({
  resources: { en: { common: en } },
  lng: 'en',
  fallbackLng: 'en',
  defaultNS: 'common',
  ns: ['common'],
  interpolation: { escapeValue: false },
});

export default i18next;
