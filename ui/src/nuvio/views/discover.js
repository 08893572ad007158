// Which catalogs the discover and search views ask.

const extras = (catalog) => (Array.isArray(catalog?.extra) ? catalog.extra : []);
const OPTIONAL = new Set(['search', 'genre']);

/** Catalogs that need no extra but search or genre, once per key, in addon order. */
export function discoverCatalogs(addons) {
  const seen = new Set();
  return (addons ?? []).flatMap((addon) => (addon?.manifest?.catalogs ?? []).filter((catalog) => {
    const required = [...extras(catalog).filter((extra) => extra?.isRequired).map((extra) => extra.name), ...(catalog.extraRequired ?? [])];
    return catalog?.id && catalog?.type && required.every((name) => OPTIONAL.has(name));
  }).map((catalog) => ({ key: `${addon.manifest?.id ?? addon.id}:${catalog.type}:${catalog.id}`, addon, catalog })))
    .filter((entry) => !seen.has(entry.key) && seen.add(entry.key));
}

const TYPE_ORDER = ['movie', 'series', 'anime', 'channel', 'tv'];
/** The type filter's entries that occur ("series" also when only "tv" does). */
export function discoverTypes(entries) {
  const types = new Set(entries.map((entry) => entry.catalog.type));
  if (types.has('tv')) types.add('series');
  return TYPE_ORDER.filter((type) => types.has(type));
}

const sameType = (catalogType, type) => catalogType === type || (type === 'series' && catalogType === 'tv');
export const catalogsOfType = (entries, type) => entries.filter((entry) => sameType(entry.catalog.type, type));

const genresOf = (catalog) => extras(catalog).find((extra) => extra?.name === 'genre')?.options ?? [];
/** The chosen catalog's genres, else the union of the type's catalogs'. */
export function genreOptions(entries, type, chosen) {
  if (chosen) {
    const own = genresOf(chosen.catalog);
    if (own.length) return own;
  }
  return [...new Set(catalogsOfType(entries, type).flatMap((entry) => genresOf(entry.catalog)))];
}

/** Catalogs that can be searched: a search extra and no other required one. */
export function searchableCatalogs(addons) {
  return (addons ?? []).flatMap((addon) => (addon?.manifest?.catalogs ?? []).filter((catalog) => {
    const list = extras(catalog);
    const viaExtra = list.some((extra) => extra?.name === 'search') && list.every((extra) => extra?.name === 'search' || !extra?.isRequired);
    const supported = catalog.extraSupported ?? [];
    const required = catalog.extraRequired ?? [];
    const viaSupported = supported.includes('search') && required.every((name) => name === 'search');
    return viaExtra || viaSupported;
  }).map((catalog) => ({ key: `${addon.manifest?.id ?? addon.id}:${catalog.type}:${catalog.id}`, addon, catalog })));
}

/** The skip of the next page: the answer's own when it gives one. */
export const nextSkip = (answer, skip, received) => (Number.isFinite(Number(answer?.nextSkip)) && answer?.nextSkip !== null
  ? Number(answer.nextSkip) : skip + received);
