// The hero's titles: the chosen sources, else the first two catalogs, else a
// sample of the collections.
import { fetchCatalog, findSourceAddon } from '../../addons/index.js';

export const HERO_LIMIT = 15;
const SAMPLE_SOURCES = 10;
const SAMPLE_ITEMS = 12;

const hasPicture = (item) => Boolean(item?.poster || item?.background);
const requiresExtra = (catalog) => (Array.isArray(catalog?.extra) ? catalog.extra : []).some((extra) => extra?.isRequired);

/** Lists taken in turns: the first of each, then the second of each, …. */
export function interleave(lists) {
  const out = [];
  const longest = Math.max(0, ...lists.map((list) => list.length));
  for (let index = 0; index < longest; index += 1) {
    for (const list of lists) if (index < list.length) out.push(list[index]);
  }
  return out;
}

/** Items without repeats by type and id, at most `limit`. */
export function distinctItems(items, limit = HERO_LIMIT) {
  const seen = new Set();
  return items.filter((item) => {
    const key = `${item?.type}:${item?.id}`;
    if (!item?.id || seen.has(key)) return false;
    seen.add(key);
    return true;
  }).slice(0, limit);
}

const catalogItems = (baseUrl, type, id, limit) => Promise.resolve()
  .then(() => fetchCatalog(baseUrl, type, id, { limit }))
  .then((answer) => (answer?.metas ?? []).filter(hasPicture).slice(0, limit), () => []);

/** A folder's sources as addon, TMDB or Trakt sources ("none" genres dropped). */
export function folderSources(folder) {
  if (Array.isArray(folder?.sources) && folder.sources.length > 0) return folder.sources;
  return (Array.isArray(folder?.catalogSources) ? folder.catalogSources : []).map((source) => ({
    provider: 'addon', addonId: source.addonId, type: source.type, catalogId: source.catalogId,
    genre: source.genre && source.genre !== 'none' ? source.genre : undefined,
  }));
}

/** A source's items through an addon catalog ("addon" or no provider). */
export async function addonSourceItems(source, addons, { limit = 20, skip = 0 } = {}) {
  const addon = findSourceAddon(source, addons);
  if (!addon) return [];
  const extra = { limit };
  if (source.genre && source.genre !== 'none') extra.genre = source.genre;
  if (skip > 0) extra.skip = skip;
  const answer = await fetchCatalog(addon.baseUrl, source.type === 'tv' ? 'series' : source.type || 'movie', source.catalogId, extra);
  return (answer?.metas ?? []).filter(hasPicture);
}

/** A shuffled sample of the collections' titles. */
export async function sampleCollectionItems(collections, addons, { n = HERO_LIMIT, fetchSource = addonSourceItems, random = Math.random } = {}) {
  const sources = collections.flatMap((collection) => (collection.folders ?? []).flatMap(folderSources)).slice(0, SAMPLE_SOURCES);
  const lists = await Promise.all(sources.map((source) => Promise.resolve()
    .then(() => fetchSource(source, addons, { limit: SAMPLE_ITEMS })).catch(() => [])));
  const items = distinctItems(interleave(lists).filter(hasPicture), Infinity);
  for (let index = items.length - 1; index > 0; index -= 1) {
    const other = Math.floor(random() * (index + 1));
    [items[index], items[other]] = [items[other], items[index]];
  }
  return items.slice(0, n);
}

/** The hero's titles for the chosen sources, the enabled addons and the collections. */
export async function loadNuvioHero({ sources, addons, collections, disabledCollections = new Set() }) {
  const lists = await Promise.all(sources.map((source) => {
    if (source.isCollection) {
      const collection = collections.find((entry) => String(entry.id) === String(source.collectionId));
      return collection ? sampleCollectionItems([collection], addons) : [];
    }
    if (!source.baseUrl) return [];
    const parts = String(source.key).split(':');
    return catalogItems(source.baseUrl, parts.at(-2), parts.at(-1), HERO_LIMIT);
  }));
  let items = distinctItems(interleave(lists));
  if (items.length === 0 && sources.length === 0) {
    const firstTwo = addons.flatMap((addon) => (addon.manifest?.catalogs ?? []).filter((catalog) => !requiresExtra(catalog))
      .map((catalog) => ({ addon, catalog }))).slice(0, 2);
    const found = await Promise.all(firstTwo.map(({ addon, catalog }) => catalogItems(addon.baseUrl, catalog.type, catalog.id, HERO_LIMIT)));
    items = distinctItems(interleave(found));
  }
  if (items.length === 0 && sources.length === 0) {
    const usable = collections.filter((collection) => (collection.folders ?? []).length > 0 && !disabledCollections.has(String(collection.id)));
    if (usable.length > 0) items = distinctItems(await sampleCollectionItems(usable, addons));
  }
  return items;
}
