// Checks one language's dictionaries against English: the same keys, the same
// placeholders and markers per key, no empty text, and nothing left in English
// unless the English text is kept as it is in every language (a name, a
// protocol word, a symbol) or is the same word in that language.

export function flatten(node, prefix = '') {
  return Object.entries(node ?? {}).flatMap(([name, value]) =>
    value && typeof value === 'object' && !Array.isArray(value)
      ? flatten(value, `${prefix}${name}.`)
      : [[`${prefix}${name}`, value]],
  );
}

// {{name}}, {{value, format}}, $t(nested) and <0>…</0> / <strong> markers.
const MARKERS = /\{\{[^}]*\}\}|\$t\([^)]*\)|<\/?[\w-]+\s*\/?>/g;

export function markersOf(text) {
  return (text.match(MARKERS) ?? []).map((marker) => marker.replace(/\s+/g, '')).sort();
}

const hasLetters = (text) => /\p{L}/u.test(text.replace(MARKERS, ''));

/** Problems of `language`'s namespaces against English's, one line each; none when they agree. */
export function compareLanguage({ language, english, translated, sameAsEnglish }) {
  const problems = [];
  const kept = new Set([...(sameAsEnglish.everywhere ?? []), ...(sameAsEnglish[language] ?? [])]);
  for (const [namespace, bundle] of Object.entries(english)) {
    const theirs = new Map(flatten(translated[namespace]));
    const ours = flatten(bundle);
    const where = (key) => `${language} ${namespace}:${key}`;
    for (const [key, text] of ours) {
      if (!theirs.has(key)) {
        problems.push(`${where(key)} is missing`);
        continue;
      }
      const value = theirs.get(key);
      if (typeof value !== 'string' || value.trim() === '') {
        problems.push(`${where(key)} is empty`);
        continue;
      }
      if (markersOf(value).join(' ') !== markersOf(text).join(' ')) {
        problems.push(`${where(key)} has ${markersOf(value).join(' ') || 'no markers'} where English has ${markersOf(text).join(' ') || 'none'}`);
      }
      if (value === text && hasLetters(text) && !kept.has(text)) {
        problems.push(`${where(key)} is still English: ${JSON.stringify(text)}`);
      }
    }
    const known = new Set(ours.map(([key]) => key));
    for (const [key] of theirs) if (!known.has(key)) problems.push(`${where(key)} is not an English key`);
  }
  return problems;
}
