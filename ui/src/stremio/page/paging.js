// Endless pages of one catalog: each page is appended without the titles
// already shown, and the first page that brings nothing new ends the list.
import { metaKey } from './catalogs.js';

export const INITIAL_PAGES = Object.freeze({ items: [], done: false, failed: false });

/** The list after a page arrived: its new titles appended; `done` once a page is empty or all known. */
export function appendPage(state, metas) {
  const known = new Set(state.items.map(metaKey));
  const fresh = [];
  for (const meta of Array.isArray(metas) ? metas : []) {
    if (!meta?.id) continue;
    const key = metaKey(meta);
    if (known.has(key)) continue;
    known.add(key);
    fresh.push(meta);
  }
  return { items: fresh.length > 0 ? [...state.items, ...fresh] : state.items, done: fresh.length === 0, failed: false };
}

/** The list after a page failed: a failed first page is reported, a later one only ends the list. */
export const failPage = (state) => ({ ...state, done: true, failed: state.items.length === 0 });

/** Titles of several answers in order, each once. */
export function uniqueMetas(metas) {
  return appendPage(INITIAL_PAGES, metas).items;
}
