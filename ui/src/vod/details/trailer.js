// Trailers of a movie or series: the provider's and TMDB's.
import { cleanMediaTitle, pickTrailerUrl, videoWatchUrl } from '../metadata/index.js';

/** A stored trailer value as an address: a full web address unchanged, anything else a video id. */
export function trailerAddress(value) {
  const text = String(value ?? '').trim();
  if (!text) return null;
  return /^https?:\/\//i.test(text) ? text : videoWatchUrl(text);
}

const positiveId = (value) => (Number(value) > 0 ? Number(value) : null);
const yearOf = (row) => String(row.year ?? '').replace(/"/g, '').slice(0, 4) || String(row.release_date ?? '').slice(0, 4) || undefined;

/**
 * {sourceTrailer, tmdbTrailer} of a row. `deps`: providerInfo (row) ->
 * {tmdbId, youtubeTrailer}, and the TMDB calls findTmdbByImdbId,
 * searchTmdbMovies, searchTmdbTv, getTmdbMovieVideos, getTmdbTvVideos. `key`
 * empty: no TMDB trailer.
 */
export async function findTrailers(row, type, key, deps) {
  const provider = (await deps.providerInfo(row).catch(() => null)) ?? {};
  const sourceTrailer = trailerAddress(row.youtube_trailer) ?? trailerAddress(provider.youtubeTrailer);
  if (!key) return { sourceTrailer, tmdbTrailer: null };
  const series = type === 'series';
  let tmdbId = positiveId(row.tmdb_id) ?? positiveId(provider.tmdbId);
  const imdbId = String(row.imdb_id ?? '');
  if (!tmdbId && imdbId.startsWith('tt')) {
    const found = await deps.findTmdbByImdbId(key, imdbId);
    tmdbId = positiveId((series ? found?.tv_results : found?.movie_results)?.[0]?.id);
  }
  if (!tmdbId) {
    const title = cleanMediaTitle(row.title || row.name || '');
    if (title) {
      const hits = series ? await deps.searchTmdbTv(key, title, yearOf(row)) : await deps.searchTmdbMovies(key, title, yearOf(row));
      tmdbId = positiveId(hits?.[0]?.id);
    }
  }
  if (!tmdbId) return { sourceTrailer, tmdbTrailer: null };
  const videos = series ? await deps.getTmdbTvVideos(key, tmdbId) : await deps.getTmdbMovieVideos(key, tmdbId);
  return { sourceTrailer, tmdbTrailer: pickTrailerUrl(videos) };
}

/** The trailer to play: the preferred kind, else the other. */
export function chosenTrailer({ sourceTrailer, tmdbTrailer }, preference = 'source') {
  return preference === 'tmdb' ? tmdbTrailer || sourceTrailer || null : sourceTrailer || tmdbTrailer || null;
}
