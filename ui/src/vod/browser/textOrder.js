// Text order of the on-demand lists: one collator per interface language,
// made once, so a sort of thousands of titles does not build one per pair.
import i18n from '../../i18n/index.js';

const collators = new Map();

/** The collator of a language (the interface language when none is given). */
export function textCollator(language = i18n.language) {
  const key = language || 'en';
  let collator = collators.get(key);
  if (!collator) {
    try {
      collator = new Intl.Collator(key, { sensitivity: 'base', numeric: true });
    } catch {
      collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
    }
    collators.set(key, collator);
  }
  return collator;
}

/** Compares two texts (missing ones as empty) in the interface language. */
export function compareText(a, b, language) {
  return textCollator(language).compare(String(a ?? ''), String(b ?? ''));
}
