// The advanced search's selection of entries (sources and playlists) and
// categories, as two sets changed by the dialog's check boxes.

export const emptySelection = () => ({ entries: new Set(), categories: new Set() });

export function selectionFrom(sourceIds, categoryIds) {
  return { entries: new Set((sourceIds ?? []).map(String)), categories: new Set((categoryIds ?? []).map(String)) };
}

const ids = (categories) => categories.map((category) => category.category_id);

/** An entry's box: a selected entry loses itself and its categories; otherwise it is selected alone. */
export function toggleEntry(selection, entry) {
  const entries = new Set(selection.entries);
  const categories = new Set(selection.categories);
  if (entries.has(entry.id)) {
    entries.delete(entry.id);
    for (const id of ids(entry.categories)) categories.delete(id);
  } else {
    entries.add(entry.id);
  }
  return { entries, categories };
}

/** A category's box; selecting a category selects its entry too. */
export function toggleCategory(selection, entry, categoryId) {
  const entries = new Set(selection.entries);
  const categories = new Set(selection.categories);
  if (categories.has(categoryId)) categories.delete(categoryId);
  else {
    categories.add(categoryId);
    entries.add(entry.id);
  }
  return { entries, categories };
}

/** A folder's box: all its categories selected are deselected; otherwise all of them and the entry are selected. */
export function toggleFolder(selection, entry, folderCategories) {
  const entries = new Set(selection.entries);
  const categories = new Set(selection.categories);
  const list = ids(folderCategories);
  if (list.length > 0 && list.every((id) => categories.has(id))) {
    for (const id of list) categories.delete(id);
  } else {
    for (const id of list) categories.add(id);
    entries.add(entry.id);
  }
  return { entries, categories };
}

export function selectAll(entries) {
  return {
    entries: new Set(entries.map((entry) => entry.id)),
    categories: new Set(entries.flatMap((entry) => ids(entry.categories))),
  };
}

/**
 * A box's mark and counter for a group of categories: "partial" when some
 * but not all are selected, else "checked" when `selected` (the entry) or
 * all are, else "none"; the counter "n/total" while some are selected.
 */
export function markOf(selection, categories, selected = null) {
  const total = categories.length;
  const chosen = categories.filter((category) => selection.categories.has(category.category_id)).length;
  let mark = 'none';
  if (chosen > 0 && chosen < total) mark = 'partial';
  else if (selected === null ? total > 0 && chosen === total : selected) mark = 'checked';
  return { mark, counter: chosen > 0 ? `${chosen}/${total}` : String(total) };
}

/**
 * An entry's categories by folder: [{folder, categories}] in folder order,
 * then the loose ones (no folder, or one that no longer exists).
 */
export function byFolder(entry) {
  const known = new Map(entry.folders.map((folder) => [String(folder.folder_id), { folder, categories: [] }]));
  const loose = [];
  for (const category of entry.categories) {
    const section = category.folder_id ? known.get(String(category.folder_id)) : null;
    if (section) section.categories.push(category);
    else loose.push(category);
  }
  return { folders: [...known.values()], loose };
}

export const MIN_QUERY_LENGTH = 2;
export const canSearch = (text) => String(text ?? '').trim().length >= MIN_QUERY_LENGTH;
