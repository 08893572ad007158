import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import i18n, { isolateInserted } from './index.js';
import { DEFAULT_NAMESPACE, LANGUAGE_CODES, NAMESPACES } from './languages.js';
import { EXACT_RULES, PREFIX_RULES } from './mapBackendError.js';
import { flatten } from './parity.js';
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

const SOURCE_ROOT = join(import.meta.dirname, '..');
const PLURAL_SUFFIXES = ['_zero', '_one', '_two', '_few', '_many', '_other'];

function sourceFiles(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return name === 'locales' ? [] : sourceFiles(path);
    return /\.(js|jsx)$/.test(name) && !/\.test\.(js|jsx)$/.test(name) ? [path] : [];
  });
}

// A file that asks for one namespace with useTranslation('ns') writes its keys without it.
function defaultNamespaceOf(text) {
  const match = /useTranslation\(\s*(?:\[\s*)?['"]([\w-]+)['"]/.exec(text);
  return match ? match[1] : DEFAULT_NAMESPACE;
}

const KEY = String.raw`['"]([^'"\`$]+)['"]`;
const T_CALL = String.raw`(?<![\w.])(?:i18n(?:ext)?\.)?t\(\s*`;
const KEY_PATTERNS = [
  new RegExp(`${T_CALL}${KEY}`, 'g'),
  // t(periodic ? 'a' : 'b')
  new RegExp(String.raw`${T_CALL}[\w.]+\s*\?\s*${KEY}\s*:\s*${KEY}`, 'g'),
  new RegExp(String.raw`i18nKey=\{?\s*${KEY}`, 'g'),
  // A key handed on for a later t(): statusKey: 'autoSync.batchStatus'
  /\b\w*Key:\s*['"]([\w-]+(?:\.[\w-]+)+)['"]/g,
  // A key named with its namespace, wherever it is written: 'player:unknownError';
  // not an object's property name, where such text is an event name ('dvr:resolve_url_now': …)
  new RegExp(String.raw`['"]((?:${NAMESPACES.join('|')}):[\w.-]+)['"](?!\s*:)`, 'g'),
];

function split(key, namespace) {
  const [ns, path] = key.includes(':') ? key.split(/:(.*)/s) : [namespace, key];
  return { ns, path };
}

function usedKeys() {
  const keys = [];
  for (const file of sourceFiles(SOURCE_ROOT)) {
    const text = readFileSync(file, 'utf8');
    const namespace = defaultNamespaceOf(text);
    for (const pattern of KEY_PATTERNS) {
      for (const [, ...found] of text.matchAll(pattern)) {
        for (const key of found.filter(Boolean)) keys.push({ where: relative(SOURCE_ROOT, file), ...split(key, namespace) });
      }
    }
  }
  // The native error texts' keys are data, not t() calls.
  for (const key of [...PREFIX_RULES.map((rule) => rule.key), ...Object.values(EXACT_RULES)]) {
    keys.push({ where: 'mapBackendError rules', ...split(key, DEFAULT_NAMESPACE) });
  }
  return keys;
}

const english = (ns, key) => i18n.getResource('en', ns, key);
const isText = (value) => typeof value === 'string' && value.trim() !== '';

const flatKeys = (node) => flatten(node).map(([key]) => key);

describe('translation keys', () => {
  it('every key the page uses resolves to a non-empty English text in its namespace', () => {
    const used = usedKeys();
    expect(used.length).toBeGreaterThan(0);
    const unresolved = used.filter(({ ns, path }) => {
      if (english(ns, path) !== undefined) return !isText(english(ns, path));
      // Not a text of its own: a plural key, with every form present.
      return !PLURAL_SUFFIXES.every((suffix) => isText(english(ns, `${path}${suffix}`)));
    });
    expect(unresolved.map(({ where, ns, path }) => `${where}: ${ns}:${path}`)).toEqual([]);
  });

  it('every plural key carries all six forms', () => {
    const incomplete = [];
    for (const ns of NAMESPACES) {
      const keys = flatKeys(i18n.getResourceBundle('en', ns));
      const plurals = new Set(keys.flatMap((key) => PLURAL_SUFFIXES.filter((s) => key.endsWith(s)).map((s) => key.slice(0, -s.length))));
      for (const base of plurals) {
        const missing = PLURAL_SUFFIXES.filter((suffix) => !isText(english(ns, `${base}${suffix}`)));
        if (missing.length) incomplete.push(`${ns}:${base} lacks ${missing.join(' ')}`);
      }
    }
    expect(incomplete).toEqual([]);
  });
});

describe('the translation instance', () => {
  it('carries every language, falling back to English', () => {
    expect(LANGUAGE_CODES).toHaveLength(24);
    expect(NAMESPACES).toHaveLength(25);
    expect(i18n.t('no.such.key')).toBe('no.such.key');
  });

  it('fetches a language when it is picked, answering English until then', async () => {
    expect(i18n.hasResourceBundle('de', 'common')).toBe(false);
    expect(i18n.t('cancel', { lng: 'de' })).toBe('Cancel');
    await i18n.changeLanguage('de');
    try {
      expect(i18n.t('cancel')).toBe(i18n.getResource('de', 'common', 'cancel'));
      expect(i18n.t('cancel')).not.toBe('Cancel');
    } finally {
      await i18n.changeLanguage('en');
    }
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
      expect(document.documentElement.hasAttribute('data-rtl-text')).toBe(true);
    } finally {
      await i18n.changeLanguage('en');
    }
    expect(document.documentElement.getAttribute('lang')).toBe('en');
    expect(document.documentElement.hasAttribute('data-rtl-text')).toBe(false);
  });

  it('sets inserted values apart in right-to-left languages only, escaping nothing', async () => {
    const english = i18n.t('errorCount', { count: 2 });
    await i18n.changeLanguage('fa');
    try {
      expect(i18n.t('errorCount', { count: 2 })).toContain('\u20682\u2069');
    } finally {
      await i18n.changeLanguage('en');
    }
    expect(i18n.t('errorCount', { count: 2 })).toBe(english);
    expect(isolateInserted('<BBC One & "Two">', 'en')).toBe('<BBC One & "Two">');
    expect(isolateInserted('BBC One', 'ur')).toBe('\u2068BBC One\u2069');
  });
});
