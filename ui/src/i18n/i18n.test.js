import { describe, expect, it } from 'vitest';
import i18n from './index.js';
import { LANGUAGE_CODES, NAMESPACES } from './languages.js';
import { readStartLanguage } from './startLanguage.js';

const storageWith = (text) => ({ getItem: () => text });

describe('the start language', () => {
  it.each([
    [JSON.stringify({ language: 'pt-BR' }), 'pt-BR'],
    [JSON.stringify({ language: 'pt' }), 'en'],
    [JSON.stringify({ language: 'PT-BR' }), 'en'],
    [JSON.stringify({ language: 7 }), 'en'],
    ['{not json', 'en'],
    [null, 'en'],
  ])('mirror %s starts in %s', (mirror, expected) => {
    expect(readStartLanguage(storageWith(mirror))).toBe(expected);
  });
});

describe('the translation instance', () => {
  it('carries every language with every namespace, falling back to English', () => {
    expect(LANGUAGE_CODES).toHaveLength(24);
    expect(NAMESPACES).toHaveLength(22);
    for (const code of LANGUAGE_CODES) {
      for (const namespace of NAMESPACES) expect(i18n.hasResourceBundle(code, namespace), `${code}/${namespace}`).toBe(true);
    }
    expect(i18n.t('player:unknownError', { lng: 'vi' })).toBe('Unknown error');
    expect(i18n.t('no.such.key')).toBe('no.such.key');
  });

  it('picks plural forms from the count', () => {
    expect(i18n.t('errorCount', { count: 1 })).toBe('1 error');
    expect(i18n.t('errorCount', { count: 5 })).toBe('5 errors');
  });

  it('marks the document with the language and keeps it left to right', async () => {
    await i18n.changeLanguage('ar');
    try {
      expect(document.documentElement.getAttribute('lang')).toBe('ar');
      expect(document.documentElement.getAttribute('dir')).toBe('ltr');
    } finally {
      await i18n.changeLanguage('en');
    }
    expect(document.documentElement.getAttribute('lang')).toBe('en');
  });
});
