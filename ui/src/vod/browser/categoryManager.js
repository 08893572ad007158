// The category manager's working lists: one per type, in display order, each
// entry { id, name, enabled }. Changes stay in the lists until the manager
// closes; then only `enabled` and `display_order` are written, so a sync that
// renamed a category meanwhile keeps its name.
import { compareCategories, isCategoryEnabled } from './categories.js';

export const MANAGER_TYPES = ['movie', 'series'];

/** type -> working list of a source's category rows. */
export function workingLists(rows, language) {
  const lists = {};
  for (const type of MANAGER_TYPES) {
    lists[type] = rows.filter((row) => row.type === type)
      .sort((a, b) => compareCategories(a, b, language))
      .map((row) => ({ id: row.category_id, name: row.name ?? '', enabled: isCategoryEnabled(row) }));
  }
  return lists;
}

const moved = (list, from, to) => {
  if (from < 0 || from >= list.length || to < 0 || to >= list.length || from === to) return list;
  const next = [...list];
  const [entry] = next.splice(from, 1);
  next.splice(to, 0, entry);
  return next;
};
const indexOf = (list, id) => list.findIndex((entry) => entry.id === id);

export const toggleEntry = (list, id) => list.map((entry) => (entry.id === id ? { ...entry, enabled: !entry.enabled } : entry));
export const moveEntry = (list, id, step) => moved(list, indexOf(list, id), indexOf(list, id) + step);
export const moveEntryTo = (list, id, to) => moved(list, indexOf(list, id), to);
export const moveEntryToTop = (list, id) => moved(list, indexOf(list, id), 0);

/** The entries of `ids` first, in their list order, then the others. */
export function moveEntriesToTop(list, ids) {
  const picked = new Set(ids);
  return [...list.filter((entry) => picked.has(entry.id)), ...list.filter((entry) => !picked.has(entry.id))];
}

/** Every entry of `ids` switched on or off. */
export function setEntries(list, ids, enabled) {
  const picked = new Set(ids);
  return list.map((entry) => (picked.has(entry.id) ? { ...entry, enabled } : entry));
}

/** The entries shown for a search text and the "hide unselected" choice. */
export function visibleEntries(list, { search = '', hideUnselected = false, label = (name) => name } = {}) {
  const wanted = search.trim().toLowerCase();
  return list.filter((entry) => (!hideUnselected || entry.enabled)
    && (wanted === '' || label(entry.name).toLowerCase().includes(wanted)));
}

const signature = (lists) => MANAGER_TYPES.map((type) => (lists[type] ?? []).map((entry) => `${entry.id}:${entry.enabled ? 1 : 0}`).join(',')).join('|');

export const listsChanged = (before, after) => signature(before) !== signature(after);

/** The batch that stores the lists: every entry with its switch and its place within its type. */
export const batchOf = (lists) => MANAGER_TYPES.flatMap((type) => (lists[type] ?? [])
  .map((entry, index) => ({ categoryId: entry.id, enabled: entry.enabled, displayOrder: index })));
