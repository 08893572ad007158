// Which addon catalogs the page's views show: home rows, the hero's sources,
// discover's type and catalog choices, and the catalogs search asks.

// Catalogs that list a title's videos rather than titles.
const HIDDEN_CATALOG_IDS = new Set(['last-videos', 'calendar-videos']);
const HERO_TYPES = ['movie', 'series'];
const CINEMETA_ID = 'community.cinemeta';
export const HERO_ITEMS = 15;
export const ROW_ITEMS = 20;
export const PAGE_ITEMS = 50;

const lower = (text) => String(text ?? '').toLowerCase();
const catalogsOf = (addon) => (Array.isArray(addon?.manifest?.catalogs) ? addon.manifest.catalogs : []);
const resourceNames = (addon) => (Array.isArray(addon?.manifest?.resources) ? addon.manifest.resources : [])
  .map((entry) => (typeof entry === 'string' ? entry : entry?.name));

export const addonName = (addon) => String(addon?.manifest?.name ?? addon?.id ?? '');
export const capitalize = (text) => {
  const value = String(text ?? '');
  return value.charAt(0).toUpperCase() + value.slice(1);
};
export const isShownCatalog = (catalog) => Boolean(catalog?.type && catalog?.id) && !HIDDEN_CATALOG_IDS.has(catalog.id);

/** The key a discover selection's scroll offset is kept under. */
export const discoverKey = (addonId, type, catalogId) => `discover:${addonId}:${type}:${catalogId}`;
/** The key of a meta in lists that must not hold it twice. */
export const metaKey = (meta) => `${meta?.type}:${meta?.id}`;

/** Every catalog of the addons, in addon order, as {key, addon, catalog, name, type}; `name` is the catalog's, else the addon's. */
export function addonCatalogRows(addons) {
  return (addons ?? []).flatMap((addon) => catalogsOf(addon).filter(isShownCatalog).map((catalog) => ({
    key: `${addon.id}:${catalog.type}:${catalog.id}`,
    addon,
    catalog,
    name: String(catalog.name || addonName(addon)),
    type: catalog.type,
  })));
}

/** Rows whose name holds the filter, ignoring case; every row for a blank filter. */
export function filterRows(rows, filter, nameOf = (row) => row.name) {
  const needle = lower(filter).trim();
  if (needle === '') return rows;
  return rows.filter((row) => lower(nameOf(row)).includes(needle));
}

const isCinemeta = (addon) => addon?.id === CINEMETA_ID || lower(addon?.baseUrl).includes('cinemeta');

/**
 * The catalogs the hero takes its slides from, as {addon, type, id}: the
 * metadata addon's "top" movies and series, else the first two movie or
 * series catalogs across the addons.
 */
export function heroSources(addons) {
  const list = addons ?? [];
  const cinemeta = list.find(isCinemeta);
  if (cinemeta) return HERO_TYPES.map((type) => ({ addon: cinemeta, type, id: 'top' }));
  const found = [];
  for (const addon of list) {
    for (const catalog of catalogsOf(addon)) {
      if (found.length < 2 && HERO_TYPES.includes(catalog?.type) && isShownCatalog(catalog)) {
        found.push({ addon, type: catalog.type, id: catalog.id });
      }
    }
  }
  return found;
}

/** Slides from several lists taken in turn (first of each, second of each, …), only those with a picture, at most 15. */
export function interleaveSlides(lists) {
  const slides = [];
  const longest = Math.max(0, ...lists.map((list) => list.length));
  for (let index = 0; index < longest; index += 1) {
    for (const list of lists) {
      const item = list[index];
      if (item && (item.background || item.poster)) slides.push(item);
    }
  }
  return slides.slice(0, HERO_ITEMS);
}

/** Whether a catalog takes a search text. */
export function catalogSearches(catalog) {
  const extra = Array.isArray(catalog?.extra) ? catalog.extra : [];
  const supported = Array.isArray(catalog?.extraSupported) ? catalog.extraSupported : [];
  return extra.some((entry) => entry?.name === 'search') || supported.includes('search');
}

/** The catalogs a search asks: of addons that give both catalogs and metas, those that take a search text. */
export function searchCatalogs(addons) {
  return (addons ?? []).flatMap((addon) => {
    const resources = resourceNames(addon);
    if (!resources.includes('catalog') || !resources.includes('meta')) return [];
    return catalogsOf(addon).filter((catalog) => catalog?.type && catalog?.id && catalogSearches(catalog)).map((catalog) => ({
      key: `${addon.id}:${catalog.type}:${catalog.id}`, addon, catalog, name: String(catalog.name || addonName(addon)), type: catalog.type,
    }));
  });
}

/** The distinct types of the shown catalogs, in the order they first appear. */
export function discoverTypes(addons) {
  return [...new Set(addonCatalogRows(addons).map((row) => row.type))];
}

/** The shown catalogs of one type across the addons. */
export const catalogsOfType = (addons, type) => addonCatalogRows(addons).filter((row) => row.type === type);

/** The first addon with a shown catalog, with that catalog. */
export function firstCatalog(addons) {
  return addonCatalogRows(addons)[0] ?? null;
}

/** The options of a catalog's "genre" extra, or none. */
export function genreOptions(catalog) {
  const genre = (Array.isArray(catalog?.extra) ? catalog.extra : []).find((entry) => entry?.name === 'genre');
  return Array.isArray(genre?.options) ? genre.options.map(String) : [];
}

/** The first addon that has a catalog of the type; metas of that type are asked of it. */
export function addonForType(addons, type) {
  return (addons ?? []).find((addon) => catalogsOf(addon).some((catalog) => catalog?.type === type)) ?? null;
}
