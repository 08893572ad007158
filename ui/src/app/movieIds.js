// The ids a subtitle search uses for a film that came without any.
import { db } from '../library/index.js';
import { lookupTmdbId } from '../vod/index.js';

const positive = (value) => /^\d+$/.test(String(value ?? '')) && Number(value) > 0;
const imdb = (value) => /^(tt)?\d+$/.test(String(value ?? ''));

/**
 * {tmdbId, imdbId} of a stored film: its row's ids, else the TMDB id its
 * provider knows; null when neither has one. `readMovie` (stream id) -> row,
 * `providerTmdbId` (source id, stream id) -> id.
 */
export async function lookupMovieIds(sourceId, mediaId, {
  readMovie = (id) => db.vodMovies.get(id),
  providerTmdbId = (source, id) => lookupTmdbId({ type: 'movie', mediaId: id, source_id: source }),
} = {}) {
  const row = await Promise.resolve().then(() => readMovie(mediaId)).catch(() => null);
  if (positive(row?.tmdb_id) || imdb(row?.imdb_id)) return { tmdbId: row.tmdb_id ?? null, imdbId: row.imdb_id ?? null };
  const tmdbId = await Promise.resolve().then(() => providerTmdbId(sourceId, mediaId)).catch(() => null);
  return positive(tmdbId) ? { tmdbId, imdbId: null } : null;
}
