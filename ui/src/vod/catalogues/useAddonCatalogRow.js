import { useEffect, useState } from 'react';
import { useAddonSources } from './sources.js';
import { HERO_ITEMS, HERO_LIMIT, HOME_ROW_LIMIT, findMetadataAddon, toHomeItem } from './homeItems.js';

const EMPTY = Object.freeze({ items: Object.freeze([]), loading: false });

/** The base address of the installed metadata addon, or null. */
export function useMetadataAddonUrl() {
  const { useAddonStore } = useAddonSources();
  return useAddonStore((s) => findMetadataAddon(s.addons)?.baseUrl ?? null);
}

/**
 * Loads one catalogue of the metadata addon for the page type: `map(metas)`
 * turns the answer into items. No addon: empty and not loading; a failure:
 * empty. Only the newest request sets the result.
 */
function useMetadataCatalog(type, catalogId, extraKey, extra, map) {
  const baseUrl = useMetadataAddonUrl();
  const { fetchCatalog } = useAddonSources();
  const [state, setState] = useState({ key: null, items: EMPTY.items });
  const key = baseUrl ? `${baseUrl}|${type}|${catalogId}|${extraKey}` : null;
  useEffect(() => {
    if (!key) return undefined;
    let live = true;
    Promise.resolve()
      .then(() => fetchCatalog(baseUrl, type, catalogId, extra))
      .then((answer) => map(Array.isArray(answer?.metas) ? answer.metas : []), () => [])
      .then((items) => { if (live) setState({ key, items }); });
    return () => { live = false; };
    // `key` holds all that `extra` and `map` depend on.
  }, [key]);
  if (!key) return EMPTY;
  return state.key === key ? { items: state.items, loading: false } : { items: EMPTY.items, loading: true };
}

/**
 * A home row from the metadata addon's catalogue `catalogId` for `type`: at
 * most `limit` items, `useBackground` giving them the background as picture.
 */
export function useAddonCatalogRow(catalogId, type, limit = HOME_ROW_LIMIT, useBackground = false, extra = {}) {
  const values = { limit: String(limit), ...extra };
  const extraKey = JSON.stringify(values);
  return useMetadataCatalog(type, catalogId, extraKey, values,
    (metas) => metas.slice(0, limit).map((meta) => toHomeItem(meta, type, { hero: useBackground })));
}

export const usePopularRow = (type) => useAddonCatalogRow('top', type);
export const useNewReleasesRow = (type, year = new Date().getFullYear()) => useAddonCatalogRow('year', type, HOME_ROW_LIMIT, false, { genre: String(year) });
export const useFeaturedRow = (type) => useAddonCatalogRow('imdbRating', type);

/** The hero: the best-rated titles that have a background, the first five, with the background as picture. */
export function useHeroItems(type) {
  return useMetadataCatalog(type, 'imdbRating', 'hero', { limit: String(HERO_LIMIT) },
    (metas) => metas.filter((meta) => meta?.background).slice(0, HERO_ITEMS).map((meta) => toHomeItem(meta, type, { hero: true })));
}
