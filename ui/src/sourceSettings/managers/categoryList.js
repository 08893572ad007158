// The category manager's working copy: built from the stored rows, changed by
// the user's actions, written back as one plan.

import { containsIgnoringCase, isStoredFalse, nameCollator, renumber } from './sorting.js';

export const PLAYLIST_PREFIX = 'playlist:';
export const LINK_PREFIX = 'link:';
const NO_ORDER = 9999;

export const ownerIdOf = (id) => (String(id).startsWith(PLAYLIST_PREFIX) ? String(id).slice(PLAYLIST_PREFIX.length) : String(id));

const order = (value) => (value === null || value === undefined || value === '' ? NO_ORDER : Number(value));

function shownName(pending, own, providerName) {
  if (pending !== undefined) return pending || providerName;
  return own || providerName;
}

/**
 * The entries of one owner: its own categories, then its category links.
 * `linked` maps a category id to the linked category's row; `pending` maps
 * an entry id to an edited name ('' = no own name); `alphabetical` locks
 * the order to the names.
 */
export function buildCategoryEntries({ categories = [], links = [], linked = new Map(), pending = {}, alphabetical = false }) {
  const native = categories.map((row) => ({
    id: String(row.category_id),
    kind: 'native',
    sourceName: row.category_name ?? '',
    aliasName: row.alias ?? '',
    name: shownName(pending[String(row.category_id)], row.alias, row.category_name ?? ''),
    enabled: !isStoredFalse(row.enabled),
    displayOrder: order(row.display_order),
    folderId: row.folder_id ?? null,
  }));
  const linkEntries = links.map((link) => {
    const target = linked.get(String(link.category_id));
    const sourceName = target?.alias || target?.category_name || String(link.category_id);
    const id = `${LINK_PREFIX}${link.id}`;
    return {
      id,
      kind: 'link',
      linkId: link.id,
      sourceName,
      aliasName: link.custom_name ?? '',
      name: shownName(pending[id], link.custom_name, sourceName),
      enabled: true,
      displayOrder: order(link.display_order),
      folderId: link.folder_id ?? null,
    };
  });
  const all = [...native, ...linkEntries];
  const byName = (a, b) => nameCollator.compare(a.name, b.name);
  all.sort(alphabetical ? byName : (a, b) => a.displayOrder - b.displayOrder || byName(a, b));
  return renumber(all);
}

/** The entries the search and "Hide Unselected" let through. */
export function shownCategories(list, { search = '', hideUnselected = false } = {}) {
  return list.filter((entry) => (!hideUnselected || entry.enabled) && (!search || containsIgnoringCase(entry.name, search)));
}

/** Every shown own category switched on or off; links and hidden ones stay. */
export function setShownEnabled(list, shown, enabled) {
  const ids = new Set(shown.map((entry) => entry.id));
  return list.map((entry) => (entry.kind === 'native' && ids.has(entry.id) ? { ...entry, enabled } : entry));
}

/** The selected entries first, in their current order. */
export function moveSelectedToTop(list, selected) {
  return renumber([...list.filter((entry) => selected.has(entry.id)), ...list.filter((entry) => !selected.has(entry.id))]);
}

const fingerprint = (entry) => `${entry.enabled}|${entry.displayOrder}|${entry.folderId ?? ''}`;

/** True while the working copy differs from the list built from the stored rows. */
export function categoriesChanged(list, stored, pending) {
  if (Object.keys(pending).length > 0) return true;
  const before = new Map(stored.map((entry) => [entry.id, fingerprint(entry)]));
  return list.some((entry) => before.get(entry.id) !== fingerprint(entry));
}

/** What a save writes: the category batch and the link rows. */
export function categorySavePlan(list, pending) {
  const categories = [];
  const links = [];
  for (const entry of list) {
    const edited = Object.hasOwn(pending, entry.id);
    if (entry.kind === 'native') {
      categories.push({
        categoryId: entry.id,
        enabled: entry.enabled,
        displayOrder: entry.displayOrder,
        folderId: entry.folderId ?? null,
        ...(edited ? { alias: pending[entry.id] || null } : {}),
      });
    } else {
      links.push({
        id: entry.linkId,
        display_order: entry.displayOrder,
        folder_id: entry.folderId ?? null,
        ...(edited ? { custom_name: pending[entry.id] || null } : {}),
      });
    }
  }
  return { categories, links };
}
