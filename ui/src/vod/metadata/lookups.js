// TMDB answers for a playing item (the player's on-demand record: `type`,
// `title`, `year`, `tmdbId`, `mediaId`, `seriesId`, `source_id`).
import { cleanMediaTitle } from './cleanTitle.js';
import { positiveId } from './enrichment.js';
import { POSTER_SIZES, tmdbImageUrl } from './images.js';

const isSeries = (item) => item?.type === 'series' || item?.type === 'tv';

export function createItemLookups({ tmdb, readRow, providerTmdbId }) {
  /** The item's TMDB poster: by its TMDB id, else the first hit of its cleaned title and year; null for none. */
  async function lookupTmdbPoster(item, key) {
    if (!item || !key) return null;
    const series = isSeries(item);
    const id = positiveId(item.tmdbId);
    let poster = null;
    if (id !== null) {
      poster = (series ? await tmdb.getTmdbTv(key, id) : await tmdb.getTmdbMovie(key, id))?.poster_path;
    } else {
      const title = cleanMediaTitle(item.title);
      if (!title) return null;
      const year = /^\d{4}/.exec(String(item.year ?? ''))?.[0];
      const results = series ? await tmdb.searchTmdbTv(key, title, year) : await tmdb.searchTmdbMovies(key, title, year);
      poster = results[0]?.poster_path;
    }
    return tmdbImageUrl(poster, POSTER_SIZES.medium);
  }

  /** The item's TMDB id: its own, else its library row's, else (movies) its provider's; null for none. */
  async function lookupTmdbId(item) {
    if (!item) return null;
    const own = positiveId(item.tmdbId);
    if (own !== null) return own;
    const series = isSeries(item);
    const id = series ? item.seriesId ?? item.mediaId : item.mediaId;
    if (id === undefined || id === null) return null;
    try {
      const row = await readRow(series ? 'series' : 'movie', String(id));
      const stored = positiveId(row?.tmdb_id);
      if (stored !== null || series || !item.source_id) return stored;
      return positiveId(await providerTmdbId({ stream_id: String(id), source_id: item.source_id }));
    } catch {
      return null;
    }
  }

  return { lookupTmdbPoster, lookupTmdbId };
}
