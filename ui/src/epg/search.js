// Search folding shared by the guide's filters and the library search: accents
// removed, "ё" as "е", and Cyrillic and Latin spellings matching each other.

const CYRILLIC_TO_LATIN_SMALL = {
  а: 'a', б: 'b', в: 'v', г: 'g', д: 'd', е: 'e', ё: 'e', ж: 'zh', з: 'z', и: 'i', й: 'y', к: 'k', л: 'l',
  м: 'm', н: 'n', о: 'o', п: 'p', р: 'r', с: 's', т: 't', у: 'u', ф: 'f', х: 'kh', ц: 'ts', ч: 'ch', ш: 'sh',
  щ: 'shch', ъ: '', ы: 'y', ь: '', э: 'e', ю: 'yu', я: 'ya', і: 'i', ї: 'yi', є: 'ye', ґ: 'g', ђ: 'dj',
  ј: 'j', љ: 'lj', њ: 'nj', ћ: 'c', џ: 'dz',
};

export const CYRILLIC_TO_LATIN = Object.fromEntries(Object.entries(CYRILLIC_TO_LATIN_SMALL).flatMap(([letter, latin]) => [
  [letter, latin],
  [letter.toUpperCase(), latin ? latin[0].toUpperCase() + latin.slice(1) : ''],
]));

export const LATIN_DIGRAPHS_TO_CYRILLIC = [
  ['shch', 'щ'], ['sh', 'ш'], ['ch', 'ч'], ['zh', 'ж'], ['yu', 'ю'], ['ya', 'я'], ['kh', 'х'], ['ts', 'ц'],
  ['yi', 'ї'], ['ye', 'є'],
];

export const LATIN_TO_CYRILLIC = {
  a: 'а', b: 'б', v: 'в', g: 'г', d: 'д', e: 'е', z: 'з', i: 'и', y: 'й', k: 'к', l: 'л', m: 'м', n: 'н',
  o: 'о', p: 'п', r: 'р', s: 'с', t: 'т', u: 'у', f: 'ф', h: 'х',
};

export function normalizeSearchText(text) {
  if (!text) return '';
  return String(text).toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '')
    .replace(/[ёЁ]/g, 'е')
    .trim();
}

export function transliterateCyrillic(text) {
  return Array.from(String(text ?? ''), (ch) => CYRILLIC_TO_LATIN[ch] ?? ch).join('');
}

export function transliterateLatin(text) {
  let out = String(text ?? '');
  for (const [digraph, letter] of LATIN_DIGRAPHS_TO_CYRILLIC) out = out.replace(new RegExp(digraph, 'gi'), letter);
  return Array.from(out, (ch) => {
    const mapped = LATIN_TO_CYRILLIC[ch.toLowerCase()];
    if (!mapped) return ch;
    return ch === ch.toLowerCase() ? mapped : mapped.toUpperCase();
  }).join('');
}

/** The spellings a text is searched in; null for an empty text, which nothing matches. */
export function nameForms(text) {
  if (!text) return null;
  const n = normalizeSearchText(text);
  return { n, nc: transliterateCyrillic(n), nl: transliterateLatin(n) };
}

/** The words of a query with their spellings; null for a blank query, which everything matches. */
export function searchWords(query) {
  const trimmed = String(query ?? '').trim();
  if (!trimmed) return null;
  return trimmed.split(/\s+/).map((word) => {
    const q = normalizeSearchText(word);
    return { q, qc: transliterateCyrillic(q), ql: transliterateLatin(q) };
  });
}

/**
 * Whether a text (its nameForms) holds every word of a query (its searchWords).
 * A list searched on every keystroke keeps its texts' forms and folds only the query.
 */
export function formsMatch(forms, words) {
  if (!words) return true;
  if (!forms) return false;
  const { n, nc, nl } = forms;
  return words.every(({ q, qc, ql }) => n.includes(q) || nc.includes(q) || nl.includes(q)
    || n.includes(qc) || nc.includes(qc) || n.includes(ql) || nl.includes(ql));
}

/** Whether every word of the query is found in the text, across accents and Cyrillic/Latin spellings. */
export function matchesSearch(text, query) {
  return formsMatch(nameForms(text), searchWords(query));
}

const CYRILLIC = /[\u0400-\u04ff]/;
const LATIN = /[a-zA-Z]/;

const capitalise = (text) => (text ? text[0].toUpperCase() + text.slice(1).toLowerCase() : text);

/** The spellings a LIKE search tries for one word: its cases, "ё"/"е" and the other alphabet. */
export function searchTermVariants(word) {
  const trimmed = String(word ?? '').trim();
  if (!trimmed) return [];
  const lower = trimmed.toLowerCase();
  const variants = [trimmed, lower, trimmed.toUpperCase(), capitalise(trimmed)];
  const addSpelling = (text) => {
    if (text && text !== lower) variants.push(text, capitalise(text), text.toUpperCase());
  };
  if (CYRILLIC.test(trimmed)) {
    const plain = lower.replace(/ё/g, 'е');
    variants.push(plain, lower.replace(/е/g, 'ё'), capitalise(plain), plain.toUpperCase());
    addSpelling(transliterateCyrillic(lower));
  } else if (LATIN.test(trimmed)) {
    addSpelling(transliterateLatin(lower));
  }
  return [...new Set(variants.filter(Boolean))];
}

const queryWords = (query) => String(query ?? '').trim().split(/\s+/).filter(Boolean);

/**
 * `column LIKE ?` over every variant of each word: OR within a word, AND
 * between words. The user's "%" and "_" stay wildcards.
 */
export function buildLikeCondition(column, query) {
  const groups = [];
  const params = [];
  for (const word of queryWords(query)) {
    const variants = searchTermVariants(word);
    if (variants.length === 0) continue;
    groups.push(`(${variants.map(() => `${column} LIKE ?`).join(' OR ')})`);
    params.push(...variants.map((variant) => `%${variant}%`));
  }
  return { sql: groups.join(' AND '), params };
}

/** Like buildLikeCondition over several columns per variant, with "%" and "_" matched literally. */
export function buildEscapedLikeCondition(columns, query) {
  const groups = [];
  const params = [];
  for (const word of queryWords(query)) {
    const tests = [];
    for (const variant of searchTermVariants(word)) {
      const pattern = `%${variant.replace(/[\\%_]/g, (ch) => `\\${ch}`)}%`;
      for (const column of columns) {
        tests.push(`${column} LIKE ? ESCAPE '\\'`);
        params.push(pattern);
      }
    }
    if (tests.length) groups.push(`(${tests.join(' OR ')})`);
  }
  return { sql: groups.join(' AND '), params };
}
