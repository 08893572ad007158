// Opening a title from a list: what the detail view is given for it.
import { addonForType } from './catalogs.js';

const TMDB_PREFIX = 'tmdb:';

/**
 * The title a list item opens as, {meta, season, videoId}, or none when its
 * full description cannot be found. "tmdb:" items open as they are; a Trakt
 * episode opens on that episode.
 */
export async function resolveListItem(item, { addons, fetchMeta }) {
  if (!item?.id) return null;
  const preselect = item.traktSeason !== undefined && item.traktSeason !== null && item.traktEpisode !== undefined && item.traktEpisode !== null
    ? { season: Number(item.traktSeason), videoId: `${item.id}:${item.traktSeason}:${item.traktEpisode}` }
    : { season: undefined, videoId: null };
  if (String(item.id).startsWith(TMDB_PREFIX)) return { meta: item, ...preselect };
  const meta = await fetchMeta(addons, item.type, item.id).catch(() => null);
  return meta ? { meta, ...preselect } : null;
}

/** The full description of a library title, asked of the first addon with a catalog of its type; none when not found. */
export async function fetchFromTypeAddon(item, { addons, fetchMeta }) {
  const addon = addonForType(addons, item?.type);
  if (!addon || !item?.id) return null;
  return fetchMeta([addon], item.type, item.id).catch(() => null);
}
