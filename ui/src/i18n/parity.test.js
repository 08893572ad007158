import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { LANGUAGE_CODES, NAMESPACES } from './languages.js';
import { compareLanguage, markersOf } from './parity.js';
import sameAsEnglish from './sameAsEnglish.json';

const LOCALES = join(import.meta.dirname, 'locales');
const read = (language, namespace) => {
  const path = join(LOCALES, language, `${namespace}.json`);
  return existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : undefined;
};
const bundles = (language) => Object.fromEntries(NAMESPACES.map((namespace) => [namespace, read(language, namespace)]));

const english = bundles('en');
const translations = readdirSync(LOCALES).filter((name) => name !== 'en');

describe('the dictionaries', () => {
  it('are only of the listed languages, with no stray namespace files', () => {
    expect(translations.filter((code) => !LANGUAGE_CODES.includes(code))).toEqual([]);
    for (const code of translations) {
      const files = readdirSync(join(LOCALES, code)).map((name) => name.replace(/\.json$/, ''));
      expect(files.filter((name) => !NAMESPACES.includes(name)), code).toEqual([]);
    }
  });

  it.each(translations)('%s has English’s keys and placeholders, every text translated', (language) => {
    expect(compareLanguage({ language, english, translated: bundles(language), sameAsEnglish })).toEqual([]);
  });
});

describe('the comparison', () => {
  const base = { language: 'de', sameAsEnglish: { everywhere: ['Kemra'], de: ['Name'] } };
  const english = { common: { save: 'Save', brand: 'Kemra', label: 'Name', count_one: '{{count}} item', nested: { tab: 'Guide', dash: '—' } } };
  const good = { common: { save: 'Speichern', brand: 'Kemra', label: 'Name', count_one: '{{count}} Eintrag', nested: { tab: 'Programm', dash: '—' } } };

  it('accepts a full translation with kept names and symbols', () => {
    expect(compareLanguage({ ...base, english, translated: good })).toEqual([]);
  });

  it.each([
    ['a missing key', { nested: { dash: '—' } }, 'de common:nested.tab is missing'],
    ['a key English lacks', { extra: 'Mehr' }, 'de common:extra is not an English key'],
    ['an empty text', { save: ' ' }, 'de common:save is empty'],
    ['a dropped placeholder', { count_one: 'ein Eintrag' }, 'de common:count_one has no markers where English has {{count}}'],
    ['a renamed placeholder', { count_one: '{{anzahl}} Eintrag' }, 'de common:count_one has {{anzahl}} where English has {{count}}'],
    ['a text left in English', { save: 'Save' }, 'de common:save is still English: "Save"'],
  ])('reports %s', (_, change, problem) => {
    const translated = { common: { ...good.common, ...change } };
    expect(compareLanguage({ ...base, english, translated })).toContain(problem);
  });

  it('reads placeholders and markers as English writes them', () => {
    expect(markersOf('Press <1>Esc</1> to close {{ name }} ({{count}}) $t(common:save)')).toEqual(
      ['$t(common:save)', '</1>', '<1>', '{{count}}', '{{name}}'].sort(),
    );
  });
});
