// Which rows the Nuvio home shows, in which order, from the profile's
// collections, its enabled addons' catalogs and the saved home layout.
import { layoutKeyMatchesCatalog } from '../../addons/index.js';

const TYPE_LABEL_KEYS = { movie: 'movies', series: 'series', anime: 'anime', channel: 'channels', tv: 'tv' };

/** The label of a catalog type: a known one by its text key, any other with a capital first letter. */
export function typeLabel(type, t) {
  const key = TYPE_LABEL_KEYS[type];
  if (key) return t(`nuvio:home.types.${key}`);
  const text = String(type ?? '');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

const requiresExtra = (catalog) => (Array.isArray(catalog?.extra) ? catalog.extra : []).some((extra) => extra?.isRequired)
  || (Array.isArray(catalog?.extraRequired) && catalog.extraRequired.length > 0);

const manifestId = (addon) => addon?.manifest?.id ?? addon?.id ?? '';

/** Every catalog of the enabled addons that needs no extra, as home row candidates in addon order. */
export function catalogEntries(addons, t) {
  return (Array.isArray(addons) ? addons : []).flatMap((addon) => (Array.isArray(addon?.manifest?.catalogs) ? addon.manifest.catalogs : [])
    .filter((catalog) => catalog?.id && catalog?.type && !requiresExtra(catalog))
    .map((catalog) => ({
      kind: 'catalog',
      key: `${manifestId(addon)}:${catalog.type}:${catalog.id}`,
      title: `${catalog.name || catalog.id} - ${typeLabel(catalog.type, t)}`,
      addon,
      catalog,
    })));
}

/** The collections as home row candidates. */
export function collectionEntries(collections) {
  return (Array.isArray(collections) ? collections : []).filter((collection) => collection?.id != null).map((collection) => ({
    kind: 'collection', key: `collection_${collection.id}`, title: collection.title ?? '', collection,
  }));
}

const member = (item, snake, camel) => item?.[snake] ?? item?.[camel];

/** A saved layout item's key: a ready `key`, else the collection's or the catalog's. */
export function layoutItemKey(item) {
  if (typeof item?.key === 'string' && item.key) return item.key;
  if (member(item, 'is_collection', 'isCollection')) return `collection_${member(item, 'collection_id', 'collectionId')}`;
  return `${member(item, 'addon_id', 'addonId') ?? ''}:${item?.type ?? ''}:${member(item, 'catalog_id', 'catalogId') ?? ''}`;
}

const isCollectionItem = (item) => Boolean(member(item, 'is_collection', 'isCollection')) || String(item?.key ?? '').startsWith('collection_');
const customTitle = (item) => String(member(item, 'custom_title', 'customTitle') ?? '').trim();

/** The saved items in their order (a missing order counts as 0). */
export function sortedLayoutItems(layout) {
  const items = Array.isArray(layout?.items) ? layout.items : [];
  return items.map((item, index) => ({ item, index }))
    .sort((a, b) => (Number(a.item?.order) || 0) - (Number(b.item?.order) || 0) || a.index - b.index)
    .map((entry) => entry.item);
}

const isDefaultCatalog = (entry) => {
  const ids = [entry.addon?.id, entry.addon?.manifest?.id].map((value) => String(value ?? '').toLowerCase());
  return ids.some((id) => id.includes('cinemeta')) && (entry.catalog.id === 'top' || entry.catalog.id === 'imdbRating');
};

/**
 * The home rows: without saved items every collection and then only the
 * metadata addon's "top" and "imdbRating" catalogs; with them the saved
 * order (disabled items hidden), followed by everything the layout does not
 * name.
 */
export function resolveHomeRows({ collections, addons, layout, t }) {
  const groups = collectionEntries(collections);
  let catalogs = catalogEntries(addons, t);
  const saved = sortedLayoutItems(layout);
  if (saved.length === 0) return [...groups, ...catalogs.filter(isDefaultCatalog)];
  const rows = [];
  const named = new Set();
  for (const item of saved) {
    const title = customTitle(item);
    if (isCollectionItem(item)) {
      const key = layoutItemKey(item);
      const group = groups.find((entry) => entry.key === key);
      if (!group) continue;
      named.add(key);
      if (item.enabled !== false) rows.push(title ? { ...group, title } : group);
      continue;
    }
    const key = layoutItemKey(item);
    const found = catalogs.find((entry) => layoutKeyMatchesCatalog(key, entry));
    if (!found) continue;
    catalogs = catalogs.filter((entry) => entry !== found);
    if (item.enabled !== false) rows.push(title ? { ...found, title } : found);
  }
  return [...rows, ...groups.filter((entry) => !named.has(entry.key)), ...catalogs];
}

/** The rows whose title holds the filter text, ignoring case. */
export function filterRows(rows, filter) {
  const text = String(filter ?? '').trim().toLowerCase();
  return text ? rows.filter((row) => String(row.title ?? '').toLowerCase().includes(text)) : rows;
}
