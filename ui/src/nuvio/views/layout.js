// The home-layout editor's model: its entries matched to the saved blob, the
// question whether anything changed, and the blob a save writes.
import { layoutKeyMatchesCatalogKey } from '../../addons/index.js';
import { catalogEntries, collectionEntries, layoutItemKey, sortedLayoutItems } from './homeRows.js';

const member = (item, snake, camel) => item?.[snake] ?? item?.[camel];

/**
 * The editor's items: the saved ones in their order with their switch and
 * title, then every entry the layout does not name, enabled; orders 0, 1, 2….
 */
export function buildLayoutItems({ collections, addons, layout, t }) {
  const entries = [
    ...collectionEntries(collections).map((entry) => ({ ...entry, subtitle: t('nuvio:layout.folders', { count: entry.collection.folders?.length ?? 0 }) })),
    ...catalogEntries(addons, t).map((entry) => ({
      ...entry, subtitle: t('nuvio:layout.catalogOf', { type: entry.catalog.type.charAt(0).toUpperCase() + entry.catalog.type.slice(1) }),
    })),
  ];
  let left = entries;
  const items = [];
  for (const saved of sortedLayoutItems(layout)) {
    const key = layoutItemKey(saved);
    const found = key.startsWith('collection_')
      ? left.find((entry) => entry.key === key)
      : left.find((entry) => entry.kind === 'catalog' && layoutKeyMatchesCatalogKey(key, entry.key, addons));
    if (!found) continue;
    left = left.filter((entry) => entry !== found);
    items.push({ ...found, enabled: saved.enabled !== false, customTitle: String(member(saved, 'custom_title', 'customTitle') ?? '') });
  }
  return [...items, ...left.map((entry) => ({ ...entry, enabled: true, customTitle: '' }))].map((item, order) => ({ ...item, order }));
}

export const layoutSwitches = (layout) => ({
  hideUnreleased: Boolean(layout?.hide_unreleased_content),
  hideUnderline: Boolean(layout?.hide_catalog_underline),
  landscape: Boolean(layout?.landscape_posters),
});

/** The blob a save writes for the editor's switches and items. */
export function layoutBlob(switches, items) {
  return {
    hide_unreleased_content: Boolean(switches.hideUnreleased),
    hide_catalog_underline: Boolean(switches.hideUnderline),
    landscape_posters: Boolean(switches.landscape),
    items: items.map((item, order) => (item.kind === 'collection' ? {
      addon_id: '', type: '', catalog_id: '', enabled: item.enabled, order, custom_title: item.customTitle.trim(),
      is_collection: true, collection_id: String(item.collection.id),
    } : {
      addon_id: item.addon?.manifest?.id ?? item.addon?.id ?? '', type: item.catalog.type, catalog_id: item.catalog.id, enabled: item.enabled,
      order, custom_title: item.customTitle.trim(), is_collection: false, collection_id: '',
    })),
  };
}

/** Whether the editor's state differs from the saved blob. */
export function hasUnsavedLayout(layout, switches, items) {
  const saved = layoutSwitches(layout);
  if (saved.hideUnreleased !== Boolean(switches.hideUnreleased) || saved.hideUnderline !== Boolean(switches.hideUnderline)
    || saved.landscape !== Boolean(switches.landscape)) return true;
  const before = sortedLayoutItems(layout);
  const after = layoutBlob(switches, items).items;
  if (before.length !== after.length) return true;
  return after.some((item, index) => {
    const old = before[index];
    return layoutItemKey(old) !== layoutItemKey(item) || (old.enabled !== false) !== item.enabled
      || String(member(old, 'custom_title', 'customTitle') ?? '').trim() !== item.custom_title
      || (Number(old.order) || 0) !== item.order;
  });
}

/** The list with the item at `from` moved to `to`, renumbered. */
export function moveItem(items, from, to) {
  if (from === to || from < 0 || to < 0 || from >= items.length || to >= items.length) return items;
  const next = [...items];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next.map((item, order) => ({ ...item, order }));
}

/** Where a dragged item lands: the first item whose vertical middle lies below the pointer, else the last. */
export function dropIndex(rects, pointerY) {
  const found = rects.findIndex((rect) => rect.top + rect.height / 2 > pointerY);
  return found >= 0 ? found : rects.length - 1;
}
