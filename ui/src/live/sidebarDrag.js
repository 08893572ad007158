// What a drop in the strip means: owner headers reorder the owners, a
// category or link dropped on another of the same owner reorders that
// owner's entries; anything else means nothing.

import { moveItem, ownerOrderAfterDrop, rowOwnerId, sortableItemsForOwner } from './rows.js';

const isHeader = (row) => row?.type === 'source' || row?.type === 'playlist';
const isItem = (row) => row?.type === 'category' || row?.type === 'link';

/** Whether a row can be picked up. */
export const isDraggableRow = (row) => isHeader(row) || isItem(row);

/** Whether `over` takes a drop of `active`: headers among headers, entries among one owner's entries. */
export function acceptsDrop(active, over) {
  if (!active || !over || active.key === over.key) return false;
  if (isHeader(active)) return isHeader(over);
  return isItem(active) && isItem(over) && rowOwnerId(active) === rowOwnerId(over);
}

/**
 * The mark a row shows while `active` is dragged over it: below it when the
 * dragged row came from above, above it otherwise.
 */
export function dropMark(row, active, over, indexOf) {
  if (!over || row.key !== over.key || !acceptsDrop(active, over)) return null;
  return indexOf(active.key) < indexOf(over.key) ? 'after' : 'before';
}

/**
 * The store operation a drop asks for: { kind: 'owners', ownerIds } or
 * { kind: 'items', ownerId, items } with items as the manual-order save
 * takes them; null for a drop that means nothing.
 */
export function planDrop(rows, activeKey, overKey, { savedOwnerOrder, nativeById, linksById }) {
  const active = rows.find((row) => row.key === activeKey);
  const over = rows.find((row) => row.key === overKey);
  if (!acceptsDrop(active, over)) return null;
  if (isHeader(active)) {
    const shown = rows.filter(isHeader).map((row) => row.key);
    // Owners a search hides keep their saved places after the shown ones.
    const hidden = (savedOwnerOrder ?? []).filter((id) => !shown.includes(id));
    return { kind: 'owners', ownerIds: ownerOrderAfterDrop([...shown, ...hidden], activeKey, overKey) };
  }
  const ownerId = rowOwnerId(active);
  const { items, idByKey } = sortableItemsForOwner(rows, ownerId, nativeById, linksById);
  const indexOf = (key) => items.findIndex((item) => item.id === idByKey.get(key));
  const moved = moveItem(items, indexOf(activeKey), indexOf(overKey));
  return {
    kind: 'items',
    ownerId,
    items: moved.map((item) => (item.kind === 'link'
      ? { kind: 'link', linkId: item.link?.id ?? Number(item.id.slice('link:'.length)) }
      : { kind: 'native', categoryId: item.id, folderId: item.category?.folder_id || null })),
  };
}
