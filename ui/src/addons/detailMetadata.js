// What a title's detail view adds to the meta it was opened with: the full
// meta from the addons by IMDb id, completed from TMDB when no addon knows
// it, and TMDB's cast, trailer and recommendations.
import { useEffect, useRef, useState } from 'react';
import { useSettingsStore } from '../settings/store.js';
import {
  BACKDROP_SIZES, countryDisplayName, effectiveTmdbKey, findTmdbByImdbId, getTmdbMovie, getTmdbMovieCredits,
  getTmdbMovieRecommendations, getTmdbMovieVideos, getTmdbTv, getTmdbTvCredits, getTmdbTvRecommendations,
  getTmdbTvVideos, languageDisplayName, pickTrailerUrl, tmdbImageUrl,
} from '../vod/index.js';
import { fetchMeta } from './client.js';
import { useStremioAddonStore } from './store.js';

export const DETAIL_CAST_LIMIT = 12;
export const DETAIL_RECOMMENDATION_LIMIT = 20;
const TMDB_ID = /^tmdb:(\d+)$/;

export const detailServices = Object.freeze({
  fetchMeta, getTmdbMovie, getTmdbTv, findTmdbByImdbId, getTmdbMovieCredits, getTmdbTvCredits, getTmdbMovieVideos,
  getTmdbTvVideos, getTmdbMovieRecommendations, getTmdbTvRecommendations,
});

const text = (value) => (typeof value === 'string' ? value.trim() : '');

/**
 * The TMDB side of a title: {kind "tv" | "movie", tmdbId, details, imdbId}.
 * A "tmdb:" id is read directly; any other id counts as an IMDb id and is
 * found on TMDB when a key exists (series prefer a TV result, films a movie).
 */
export async function findTmdbTitle(meta, key, services = detailServices) {
  const series = meta.type === 'series';
  const own = TMDB_ID.exec(String(meta.id));
  if (own) {
    if (!key) return null;
    const kind = series ? 'tv' : 'movie';
    const details = await (kind === 'tv' ? services.getTmdbTv : services.getTmdbMovie)(key, own[1]);
    const imdbId = text(kind === 'tv' ? details?.external_ids?.imdb_id : details?.imdb_id) || null;
    return { kind, tmdbId: own[1], details, imdbId };
  }
  const imdbId = String(meta.id);
  if (!key) return { kind: null, tmdbId: null, details: null, imdbId };
  const found = await services.findTmdbByImdbId(key, imdbId);
  const tv = found?.tv_results?.[0];
  const movie = found?.movie_results?.[0];
  const [kind, hit] = series ? [tv ? 'tv' : 'movie', tv ?? movie] : [movie ? 'movie' : 'tv', movie ?? tv];
  if (!hit?.id) return { kind: null, tmdbId: null, details: null, imdbId };
  const details = await (kind === 'tv' ? services.getTmdbTv : services.getTmdbMovie)(key, hit.id);
  return { kind, tmdbId: String(hit.id), details, imdbId };
}

/** The found meta as shown: the listed rating kept when it has none, country and language as names. */
export function mergeFoundMeta(shown, found, details) {
  const merged = { ...found };
  if (!text(found.imdbRating) && shown.imdbRating) merged.imdbRating = shown.imdbRating;
  const country = details ? countryDisplayName(details.production_countries, details.origin_country) : '';
  const language = details ? languageDisplayName(details.original_language, details.spoken_languages) : '';
  merged.country = country || countryDisplayName(found.country) || undefined;
  merged.language = language || languageDisplayName(found.language ?? found.originalLanguage) || undefined;
  return merged;
}

/** The shown meta completed from TMDB: overview, genre names, runtime and backdrop. */
export function completeFromTmdb(shown, details) {
  const completed = { ...shown };
  if (text(details.overview)) completed.description = details.overview;
  const genres = (details.genres ?? []).map((genre) => genre?.name).filter(Boolean);
  if (genres.length > 0) completed.genres = genres;
  const minutes = Number(details.runtime ?? details.episode_run_time?.[0]);
  if (minutes > 0) completed.runtime = `${minutes} min`;
  if (details.backdrop_path) completed.background = tmdbImageUrl(details.backdrop_path, BACKDROP_SIZES.original);
  return completed;
}

/**
 * Loads the detail extras of `meta` and hands each part to `update` as it
 * arrives: {meta} (only when it changed), {cast, castLoading: false},
 * {trailerUrl}, {recommendations, recommendationsLoading: false}.
 */
export async function loadDetailMetadata({ meta, addons, key, services = detailServices, update }) {
  const done = () => update({ castLoading: false, recommendationsLoading: false });
  let title = null;
  try {
    title = await findTmdbTitle(meta, key, services);
  } catch {
    title = null;
  }
  if (!title) {
    done();
    return;
  }
  const extras = [];
  if (key && title.tmdbId) {
    const tv = title.kind === 'tv';
    const id = title.tmdbId;
    extras.push(
      Promise.resolve((tv ? services.getTmdbTvCredits : services.getTmdbMovieCredits)(key, id)).then(
        (credits) => update({ cast: (credits?.cast ?? []).slice(0, DETAIL_CAST_LIMIT), castLoading: false }),
        () => update({ castLoading: false }),
      ),
      Promise.resolve((tv ? services.getTmdbTvVideos : services.getTmdbMovieVideos)(key, id)).then(
        (videos) => update({ trailerUrl: pickTrailerUrl(videos) }),
        () => {},
      ),
      Promise.resolve((tv ? services.getTmdbTvRecommendations : services.getTmdbMovieRecommendations)(key, id)).then(
        // Each recommendation says its kind, so that a view can open it as a "tmdb:" title of that kind.
        (list) => update({
          recommendations: (list ?? []).slice(0, DETAIL_RECOMMENDATION_LIMIT)
            .map((entry) => ({ ...entry, media_type: entry.media_type ?? title.kind })),
          recommendationsLoading: false,
        }),
        () => update({ recommendationsLoading: false }),
      ),
    );
  } else {
    done();
  }
  let found = null;
  if (title.imdbId) {
    try {
      found = await services.fetchMeta(addons, meta.type, title.imdbId);
    } catch {
      found = null;
    }
  }
  if (found) update({ meta: mergeFoundMeta(meta, found, title.details) });
  else if (title.details) update({ meta: completeFromTmdb(meta, title.details) });
  await Promise.all(extras);
}

/**
 * The detail extras of the title shown: loaded once per meta id while the
 * view lives. `addons` (default: the enabled Stremio addons) and `tmdbKey`
 * (default: the TMDB setting) are read when the title opens.
 * Answers {meta?, cast?, castLoading, trailerUrl?, recommendations?, recommendationsLoading}.
 */
export function useAddonDetailMetadata(meta, { addons, tmdbKey, services = detailServices } = {}) {
  const stremioAddons = useStremioAddonStore((state) => state.enabledAddons);
  const keySetting = useSettingsStore((state) => state.tmdbApiKey);
  const latest = useRef({});
  latest.current = { meta, addons: addons ?? stremioAddons, key: tmdbKey ?? effectiveTmdbKey(null, keySetting), services };
  const [state, setState] = useState({ id: null });
  const id = meta?.id ?? null;

  useEffect(() => {
    if (id === null) return undefined;
    let live = true;
    const now = latest.current;
    setState({ id, castLoading: Boolean(now.key), recommendationsLoading: Boolean(now.key) });
    loadDetailMetadata({
      meta: now.meta,
      addons: now.addons,
      key: now.key,
      services: now.services,
      update: (part) => {
        if (live) setState((previous) => (previous.id === id ? { ...previous, ...part } : previous));
      },
    });
    return () => {
      live = false;
    };
  }, [id]);

  if (state.id !== id || id === null) return { castLoading: false, recommendationsLoading: false };
  const { id: _shown, ...extras } = state;
  return extras;
}
