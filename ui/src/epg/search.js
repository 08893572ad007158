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

/** Whether every word of the query is found in the text, across accents and Cyrillic/Latin spellings. */
export function matchesSearch(text, query) {
  const trimmed = String(query ?? '').trim();
  if (!trimmed) return true;
  if (!text) return false;
  const n = normalizeSearchText(text);
  const nc = transliterateCyrillic(n);
  const nl = transliterateLatin(n);
  return trimmed.split(/\s+/).every((word) => {
    const q = normalizeSearchText(word);
    if (n.includes(q) || nc.includes(q) || nl.includes(q)) return true;
    const qc = transliterateCyrillic(q);
    if (n.includes(qc) || nc.includes(qc)) return true;
    const ql = transliterateLatin(q);
    return n.includes(ql) || nl.includes(ql);
  });
}
