// The enrichment steps as hooks of a details view: each runs once per
// identity of the row on screen (and the token), one at a time; an answer
// that arrives after the view moved to another row is dropped.
import { useEffect, useRef, useState } from 'react';
import { useSettingsStore } from '../../settings/store.js';
import { rowId, rowKind, ratingIsPositive } from './enrichment.js';
import { metadataServices } from './services.js';

const present = (value) => value !== null && value !== undefined && String(value).trim() !== '';

// The answer of `start` () for `identity` (a text, or null for nothing to do).
function useRunPerIdentity(identity, start) {
  const [answer, setAnswer] = useState({ identity: null, value: null });
  const startRef = useRef(start);
  startRef.current = start;
  useEffect(() => {
    if (identity === null) return undefined;
    let current = true;
    Promise.resolve()
      .then(() => startRef.current())
      .then((value) => {
        if (current) setAnswer({ identity, value: value ?? null });
      }, () => {});
    return () => {
      current = false;
    };
  }, [identity]);
  return answer.identity === identity ? answer.value : null;
}

const identityOf = (row, key, ...more) => (row && rowId(row) !== undefined && rowId(row) !== null
  ? JSON.stringify([rowKind(row), rowId(row), row.title ?? null, row.name ?? null, row.tmdb_id ?? null, row.year ?? null,
    key || '', ...more])
  : null);

export function createEnrichmentHooks(enrichment) {
  /** The backdrop address of a row: rating-poster, else its own, else one fetched (and stored). */
  function useVodBackdrop(row, key, size = 'large') {
    // Re-rendered when the rating-poster settings change.
    useSettingsStore((state) => `${state.posterDbApiKey}|${state.rpdbBackdropsEnabled}`);
    const needsFetch = row && !present(row.backdrop_path);
    const fetched = useRunPerIdentity(needsFetch ? identityOf(row, key, size) : null,
      () => enrichment.fetchBackdrop(row, key, size));
    return enrichment.knownBackdrop(row, size) ?? fetched;
  }

  /** {plot, genre, rating}: the row's values, the fetched ones where it has none. */
  function useVodSynopsis(row, key) {
    const fetched = useRunPerIdentity(identityOf(row, key), () => enrichment.fetchSynopsis(row, key));
    return {
      plot: row?.plot ?? fetched?.plot ?? null,
      genre: present(row?.genre) ? row.genre : fetched?.genre ?? null,
      rating: ratingIsPositive(row?.rating) ? row.rating : fetched?.rating ?? null,
    };
  }

  /**
   * {tmdbId, imdbId, country, language, cast (12 with photos), logo} of a
   * movie, or null; a newly saved override without a TMDB id matches again.
   */
  function useMovieExtras(row, key, overrideTime = null, overrideTmdbId = null) {
    const seen = useRef({ id: null, overrideTime: null });
    const id = row ? rowId(row) : null;
    const overrideChanged = seen.current.id === id && seen.current.overrideTime !== overrideTime;
    useEffect(() => {
      seen.current = { id, overrideTime };
    }, [id, overrideTime]);
    return useRunPerIdentity(identityOf(row, key, overrideTime, overrideTmdbId),
      () => enrichment.fetchMovieExtras(row, key, { overrideChanged, overrideTmdbId }));
  }

  /** {cast, director}: the row's values, the fetched ones where it has none. */
  function useVodCredits(row, key) {
    const fetched = useRunPerIdentity(identityOf(row, key), () => enrichment.fetchCredits(row, key));
    return {
      cast: present(row?.cast) ? row.cast : fetched?.cast ?? null,
      director: present(row?.director) ? row.director : fetched?.director ?? null,
    };
  }

  /** {tmdbId, logo, imdbId, episodes: {"<season>_<episode>": {image, summary, airDate, rating}}} of a series, or null. */
  function useSeriesExtras(row, key) {
    return useRunPerIdentity(identityOf(row, key), () => enrichment.fetchSeriesExtras(row, key));
  }

  /** {cast (24 with photos), recommendations (16)} of a movie or series, or null. */
  function useVodRelated(row, key) {
    return useRunPerIdentity(identityOf(row, key), () => enrichment.fetchRelated(row, key));
  }

  return { useVodBackdrop, useVodSynopsis, useMovieExtras, useVodCredits, useSeriesExtras, useVodRelated };
}

export const { useVodBackdrop, useVodSynopsis, useMovieExtras, useVodCredits, useSeriesExtras, useVodRelated } = createEnrichmentHooks(
  metadataServices.enrichment,
);
