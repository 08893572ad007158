// What a detail view adds to the title it was given: the addons' full
// description found through the IMDb id, else the TMDB details, and the
// TMDB cast, trailer and recommendations.
import { useEffect, useState } from 'react';
import { useSettingsStore } from '../../settings/store.js';
import {
  BACKDROP_SIZES, countryDisplayName, effectiveTmdbKey, languageDisplayName, metadataServices, pickTrailerUrl, tmdbImageUrl,
} from '../../vod/index.js';
import { fetchMeta } from './services.js';

const TMDB_PREFIX = 'tmdb:';
const CAST_LIMIT = 12;
const RECOMMENDATION_LIMIT = 20;

const first = (list) => (Array.isArray(list) && list.length > 0 ? list[0] : null);

/** Which TMDB title an id means: {kind "movie" | "tv", id} or none. */
async function tmdbTitle(meta, key, tmdb) {
  const series = meta.type === 'series';
  if (String(meta.id).startsWith(TMDB_PREFIX)) {
    return { kind: series ? 'tv' : 'movie', id: String(meta.id).slice(TMDB_PREFIX.length) };
  }
  if (!key) return null;
  const found = await tmdb.findTmdbByImdbId(key, meta.id);
  const [primary, secondary] = series ? [found?.tv_results, found?.movie_results] : [found?.movie_results, found?.tv_results];
  if (first(primary)) return { kind: series ? 'tv' : 'movie', id: String(first(primary).id) };
  if (first(secondary)) return { kind: series ? 'movie' : 'tv', id: String(first(secondary).id) };
  return null;
}

const countryOf = (details) => countryDisplayName(details?.production_countries, details?.origin_country);
const languageOf = (details) => languageDisplayName(details?.original_language, details?.spoken_languages);

/** The shown title completed from TMDB details: overview, genres, running time and backdrop where it lacks them. */
function completedFromDetails(meta, details, kind) {
  const minutes = kind === 'tv' ? first(details?.episode_run_time) : details?.runtime;
  return {
    ...meta,
    description: meta.description || details?.overview || undefined,
    genres: Array.isArray(meta.genres) && meta.genres.length > 0
      ? meta.genres : (details?.genres ?? []).map((genre) => genre?.name).filter(Boolean),
    runtime: meta.runtime || (Number(minutes) > 0 ? `${minutes} min` : undefined),
    background: meta.background || (details?.backdrop_path ? tmdbImageUrl(details.backdrop_path, BACKDROP_SIZES.original) : undefined),
    country: countryOf(details) || meta.country,
    language: languageOf(details) || meta.language,
  };
}

/**
 * The detail view's additions to `meta`: {meta, cast, trailerUrl,
 * recommendations}. `key` is the TMDB token (none: the addons only);
 * `tmdb` the TMDB layer; `fetchMeta` the addon lookup. Failures leave
 * the parts they concern empty.
 */
export async function loadDetailMetadata(meta, { key, addons, tmdb, fetchMeta: lookup }) {
  const empty = { meta, cast: [], trailerUrl: null, recommendations: [] };
  const isTmdb = String(meta?.id ?? '').startsWith(TMDB_PREFIX);
  if (!meta?.id || (isTmdb && !key)) return empty;
  const title = await tmdbTitle(meta, key, tmdb).catch(() => null);
  const details = title && key
    ? await (title.kind === 'tv' ? tmdb.getTmdbTv(key, title.id) : tmdb.getTmdbMovie(key, title.id)).catch(() => null) : null;
  const imdbId = isTmdb ? (details?.imdb_id || details?.external_ids?.imdb_id || null) : meta.id;

  let shown = meta;
  const found = imdbId ? await Promise.resolve().then(() => lookup(addons, meta.type, imdbId)).catch(() => null) : null;
  if (found) {
    shown = {
      ...found,
      imdbRating: found.imdbRating || meta.imdbRating,
      country: countryOf(details) || countryDisplayName(found.country) || found.country,
      language: languageOf(details) || languageDisplayName(found.language ?? found.originalLanguage) || found.language,
    };
  } else if (details) {
    shown = completedFromDetails(meta, details, title.kind);
  }

  if (!title || !key) return { ...empty, meta: shown };
  const tv = title.kind === 'tv';
  const [credits, videos, recommendations] = await Promise.all([
    (tv ? tmdb.getTmdbTvCredits(key, title.id) : tmdb.getTmdbMovieCredits(key, title.id)).catch(() => null),
    (tv ? tmdb.getTmdbTvVideos(key, title.id) : tmdb.getTmdbMovieVideos(key, title.id)).catch(() => []),
    (tv ? tmdb.getTmdbTvRecommendations(key, title.id) : tmdb.getTmdbMovieRecommendations(key, title.id)).catch(() => []),
  ]);
  return {
    meta: shown,
    cast: (credits?.cast ?? []).slice(0, CAST_LIMIT),
    trailerUrl: pickTrailerUrl(videos),
    recommendations: (Array.isArray(recommendations) ? recommendations : [])
      .map((entry) => ({ ...entry, media_type: entry.media_type ?? (tv ? 'tv' : 'movie') }))
      .slice(0, RECOMMENDATION_LIMIT),
  };
}

/**
 * The additions for the shown title, read once per title id while the view
 * lives; an answer for a title no longer shown is dropped.
 */
export function useDetailMetadata(meta, addons) {
  const key = useSettingsStore((s) => effectiveTmdbKey(null, s.tmdbApiKey));
  const [state, setState] = useState({ id: null, loading: false, result: null });
  const id = meta?.id ?? null;
  useEffect(() => {
    if (!id) return undefined;
    let live = true;
    setState({ id, loading: true, result: null });
    loadDetailMetadata(meta, { key, addons, tmdb: metadataServices, fetchMeta })
      .catch(() => null)
      .then((result) => live && setState({ id, loading: false, result }));
    return () => {
      live = false;
    };
    // Once per title: a new description of the same title does not start again.
  }, [id, key]);
  const current = state.id === id ? state : { loading: Boolean(id), result: null };
  return {
    meta: current.result?.meta ?? null,
    cast: current.result?.cast ?? [],
    trailerUrl: current.result?.trailerUrl ?? null,
    recommendations: current.result?.recommendations ?? [],
    castLoading: current.loading,
    recommendationsLoading: current.loading,
  };
}
