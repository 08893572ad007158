// The strip's search over its category names. A name's folded spellings do
// not depend on what is typed, so they are worked out once per name and kept
// with the list; a keystroke then only folds its own words. The rule is the
// shared search's: every word found in some spelling of the name.

import { normalizeSearchText, transliterateCyrillic, transliterateLatin } from '../epg/index.js';

/** The spellings a name is searched in; null for an empty name, which nothing matches. */
export function nameForms(text) {
  if (!text) return null;
  const n = normalizeSearchText(text);
  return { n, nc: transliterateCyrillic(n), nl: transliterateLatin(n) };
}

/** The words of a search with their spellings; null for a blank search, which everything matches. */
export function searchWords(query) {
  const trimmed = String(query ?? '').trim();
  if (!trimmed) return null;
  return trimmed.split(/\s+/).map((word) => {
    const q = normalizeSearchText(word);
    return { q, qc: transliterateCyrillic(q), ql: transliterateLatin(q) };
  });
}

/** Whether a name (its nameForms) holds every word of a search (its searchWords). */
export function formsMatch(forms, words) {
  if (!words) return true;
  if (!forms) return false;
  const { n, nc, nl } = forms;
  return words.every(({ q, qc, ql }) => n.includes(q) || nc.includes(q) || nl.includes(q)
    || n.includes(qc) || nc.includes(qc) || n.includes(ql) || nl.includes(ql));
}
