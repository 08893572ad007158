import { describe, expect, it } from 'vitest';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { DEFAULT_NAMESPACE } from './languages.js';

const SOURCE_ROOT = join(import.meta.dirname, '..');
const LOCALE_ROOT = join(import.meta.dirname, 'locales', 'en');

function sourceFiles(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return name === 'locales' ? [] : sourceFiles(path);
    return /\.(js|jsx)$/.test(name) && !/\.test\.(js|jsx)$/.test(name) ? [path] : [];
  });
}

function english() {
  return Object.fromEntries(readdirSync(LOCALE_ROOT).map((name) => [
    name.replace(/\.json$/, ''), JSON.parse(readFileSync(join(LOCALE_ROOT, name), 'utf8')),
  ]));
}

function lookup(dictionary, path) {
  return path.split('.').reduce((node, part) => (node && typeof node === 'object' ? node[part] : undefined), dictionary);
}

// A file that asks for one namespace with useTranslation('ns') writes its keys without it.
function defaultNamespaceOf(text) {
  const match = /useTranslation\(\s*(?:\[\s*)?['"]([\w-]+)['"]/.exec(text);
  return match ? match[1] : DEFAULT_NAMESPACE;
}

const KEY_PATTERNS = [
  /(?<![\w.])(?:i18n(?:ext)?\.)?t\(\s*['"]([^'"`$]+)['"]/g,
  /i18nKey=\{?\s*['"]([^'"]+)['"]/g,
];

function usedKeys() {
  const keys = [];
  for (const file of sourceFiles(SOURCE_ROOT)) {
    const text = readFileSync(file, 'utf8');
    const namespace = defaultNamespaceOf(text);
    for (const pattern of KEY_PATTERNS) {
      for (const [, key] of text.matchAll(pattern)) {
        const [ns, path] = key.includes(':') ? key.split(/:(.*)/s) : [namespace, key];
        keys.push({ file: relative(SOURCE_ROOT, file), ns, path });
      }
    }
  }
  return keys;
}

describe('translation keys', () => {
  it('every key the page uses has an English text', () => {
    const dictionaries = english();
    const used = usedKeys();
    expect(used.length).toBeGreaterThan(0);
    const missing = used.filter(({ ns, path }) => {
      const dictionary = dictionaries[ns];
      if (!dictionary) return true;
      return typeof lookup(dictionary, path) !== 'string' && typeof lookup(dictionary, `${path}_other`) !== 'string';
    });
    expect(missing.map(({ file, ns, path }) => `${file}: ${ns}:${path}`)).toEqual([]);
  });
});
