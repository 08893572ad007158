// Ties library rows (`vodMovies`, `vodSeries`) to TMDB ids and writes what
// TMDB (or TVmaze, for series without a token) knows back into them. Each
// step answers what it fetched, for the view to show where the row has
// nothing; every failure leaves the row as it was.
import { isTmdbMatchStale } from '../../sync/index.js';
import { cleanMediaTitle } from './cleanTitle.js';
import { BACKDROP_SIZES, IMAGE_SIZES, POSTER_SIZES, tmdbImageUrl } from './images.js';
import { logLookupFailure } from './log.js';
import { countryDisplayName, languageDisplayName } from './names.js';
import { rpdbBackdropUrl, rpdbBackdropsAllowed } from './rpdb.js';
import { stripTags } from './tvmaze.js';

const EXTRA_CAST = 12;
const CREDIT_NAMES = 5;
const RELATED_CAST = 24;
const RELATED_TITLES = 16;

export const rowKind = (row) => (row?.series_id !== undefined && row?.series_id !== null ? 'series' : 'movie');
export const rowId = (row) => (rowKind(row) === 'series' ? row.series_id : row?.stream_id);

const present = (value) => value !== null && value !== undefined && String(value).trim() !== '';
// A plot the provider sent as an empty text is its answer: only a missing one is filled.
const hasPlot = (row) => row.plot !== null && row.plot !== undefined;
const list = (value) => (Array.isArray(value) ? value : []);
const names = (entries) => entries.map((entry) => entry?.name).filter(Boolean);

export function positiveId(value) {
  if (!present(value)) return null;
  const n = Number(value);
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

/** A stored rating counts when, without surrounding double quotes, it reads as a number above 0. */
export function ratingIsPositive(value) {
  if (!present(value)) return false;
  return Number.parseFloat(String(value).trim().replace(/^"+|"+$/g, '')) > 0;
}

export const searchName = (row) => cleanMediaTitle(row?.title || row?.name || '');

/** The row's year, else its release date's; only a four-digit year. */
export function rowYear(row) {
  const year = present(row?.year) ? String(row.year).trim() : String(row?.release_date ?? '').slice(0, 4);
  return /^\d{4}$/.test(year) ? year : undefined;
}

/** English logo first, else the first, at the original size. */
export function pickLogo(logos) {
  const all = list(logos);
  const logo = all.find((entry) => entry?.iso_639_1 === 'en') ?? all[0];
  return logo ? tmdbImageUrl(logo.file_path, 'original') : null;
}

/**
 * `tmdb` and `tvmaze`: the operations of ./tmdb.js and ./tvmaze.js;
 * `writeRow` (kind, id, changes); `providerTmdbId` (movie row) -> the Xtream
 * provider's TMDB id or null; `now` () -> ms; `settings` () -> the settings.
 */
export function createVodEnrichment({ tmdb, tvmaze, writeRow, providerTmdbId, now = Date.now, settings }) {
  const nowIso = () => new Date(now()).toISOString();
  const stale = (row) => isTmdbMatchStale(row.match_attempted, now());

  async function write(row, changes) {
    const defined = Object.fromEntries(Object.entries(changes).filter(([, value]) => value !== undefined));
    if (Object.keys(defined).length === 0) return;
    try {
      await writeRow(rowKind(row), rowId(row), defined);
    } catch (error) {
      logLookupFailure('metadata write', error);
    }
  }

  async function providerId(row) {
    try {
      return positiveId(await providerTmdbId(row));
    } catch {
      return null;
    }
  }

  // The first search hit's id; no cleaned name, no search.
  async function searchId(row, key, kind = rowKind(row)) {
    const name = searchName(row);
    if (!name) return null;
    const year = rowYear(row);
    const results = kind === 'series' ? await tmdb.searchTmdbTv(key, name, year) : await tmdb.searchTmdbMovies(key, name, year);
    return positiveId(results[0]?.id);
  }

  // The row's id; for a movie without one or with a stale match the provider's
  // id replaces it; a search when there is still none.
  async function matchedId(row, key, isStale) {
    let id = positiveId(row.tmdb_id);
    if ((id === null || isStale) && rowKind(row) === 'movie') id = (await providerId(row)) ?? id;
    return id ?? searchId(row, key);
  }

  const details = (row, key, id) => (rowKind(row) === 'series' ? tmdb.getTmdbTv(key, id) : tmdb.getTmdbMovie(key, id));

  async function tvmazeShow(row, withCast) {
    const name = searchName(row);
    if (!name) return null;
    const show = withCast ? await tvmaze.tvmazeLookupShowWithCast(name) : await tvmaze.tvmazeLookupShow(name);
    return show.found ? show : null;
  }

  const missingImdb = (row, imdbId) => (!present(row.imdb_id) && present(imdbId) ? imdbId : undefined);

  // --- 1. Backdrop

  /** What the row already gives: the rating-poster backdrop, else its own backdrop at `size`. */
  function knownBackdrop(row, size = 'large') {
    if (!row) return null;
    const { posterDbApiKey: posterKey, rpdbBackdropsEnabled } = settings();
    const tmdbId = positiveId(row.tmdb_id);
    if (posterKey && rpdbBackdropsEnabled && rpdbBackdropsAllowed(posterKey) && tmdbId !== null) {
      return rpdbBackdropUrl(posterKey, tmdbId, rowKind(row));
    }
    return present(row.backdrop_path) ? tmdbImageUrl(row.backdrop_path, BACKDROP_SIZES[size] ?? size) : null;
  }

  async function tvmazeBackdrop(row) {
    const show = await tvmazeShow(row, false);
    if (!show?.backdropUrl) return null;
    await write(row, { backdrop_path: show.backdropUrl, imdb_id: missingImdb(row, show.imdbId) });
    return show.backdropUrl;
  }

  /** A backdrop for a row without one, written into the row. */
  async function fetchBackdrop(row, key, size = 'large') {
    const series = rowKind(row) === 'series';
    if (!key) return series ? tvmazeBackdrop(row) : null;
    const id = positiveId(row.tmdb_id) ?? (await searchId(row, key));
    if (id === null) return series ? tvmazeBackdrop(row) : null;
    const found = await details(row, key, id);
    if (!found) return null;
    const path = present(found.backdrop_path) ? found.backdrop_path : undefined;
    await write(row, { tmdb_id: positiveId(row.tmdb_id) === null ? id : undefined, backdrop_path: path });
    return path ? tmdbImageUrl(path, BACKDROP_SIZES[size] ?? size) : null;
  }

  // --- 2. Plot, genre and rating

  async function tvmazeSynopsis(row) {
    const show = await tvmazeShow(row, true);
    if (!show) return null;
    const rating = show.rating > 0 ? String(show.rating) : null;
    await write(row, {
      plot: !hasPlot(row) && show.overview ? show.overview : undefined,
      genre: !present(row.genre) && show.genres ? show.genres : undefined,
      rating: !ratingIsPositive(row.rating) && rating ? rating : undefined,
      imdb_id: missingImdb(row, show.imdbId),
    });
    return { plot: show.overview || null, genre: show.genres || null, rating };
  }

  /** Plot, genres and rating; a stale or changed match replaces what the row holds. */
  async function fetchSynopsis(row, key) {
    const isStale = stale(row);
    if (hasPlot(row) && present(row.genre) && !isStale) return null;
    const series = rowKind(row) === 'series';
    if (!key) return series ? tvmazeSynopsis(row) : null;
    const stored = positiveId(row.tmdb_id);
    const id = await matchedId(row, key, isStale);
    if (id === null) return series ? tvmazeSynopsis(row) : null;
    const changed = stored !== null && id !== stored;
    const found = await details(row, key, id);
    if (!found) return null;
    const plot = present(found.overview) ? found.overview : null;
    const genre = names(list(found.genres)).join(', ') || null;
    const vote = typeof found.vote_average === 'number' && Number.isFinite(found.vote_average) ? String(found.vote_average) : null;
    await write(row, {
      tmdb_id: id !== stored ? id : undefined,
      plot: plot && (!hasPlot(row) || changed) ? plot : undefined,
      genre: genre && (!present(row.genre) || changed) ? genre : undefined,
      rating: vote && (!ratingIsPositive(row.rating) || changed) ? vote : undefined,
      match_attempted: stored === null || isStale ? nowIso() : undefined,
    });
    return { plot, genre, rating: vote };
  }

  // --- 3. Movie extras

  /** IMDb id, countries, original language, 12 cast members with photos and the logo of a movie. */
  async function fetchMovieExtras(row, key, { overrideChanged = false, overrideTmdbId = null } = {}) {
    if (!key) return null;
    const isStale = (overrideChanged && positiveId(overrideTmdbId) === null) || stale(row);
    const stored = positiveId(row.tmdb_id);
    const id = await matchedId(row, key, isStale);
    if (id === null) return null;
    const [found, credits, logos] = await Promise.all([
      tmdb.getTmdbMovie(key, id), tmdb.getTmdbMovieCredits(key, id), tmdb.getTmdbMovieLogos(key, id),
    ]);
    const imdbId = present(found?.imdb_id) ? found.imdb_id : null;
    if (found) {
      await write(row, {
        tmdb_id: id !== stored ? id : undefined,
        imdb_id: missingImdb(row, imdbId),
        match_attempted: stored === null || isStale ? nowIso() : undefined,
      });
    }
    return {
      tmdbId: id,
      imdbId,
      country: countryDisplayName(found?.production_countries, found?.origin_country) || null,
      language: found?.original_language ? languageDisplayName(found.original_language, found.spoken_languages) || null : null,
      cast: credits.cast.slice(0, EXTRA_CAST).map((member) => ({
        id: member.id, name: member.name, character: member.character ?? '',
        photo: tmdbImageUrl(member.profile_path, IMAGE_SIZES.castPhoto),
      })),
      logo: pickLogo(logos),
    };
  }

  // --- 4. Credits

  async function tvmazeCredits(row) {
    const show = await tvmazeShow(row, true);
    if (!show) return null;
    await write(row, {
      cast: !present(row.cast) && show.cast ? show.cast : undefined,
      imdb_id: missingImdb(row, show.imdbId),
    });
    return { cast: show.cast || null, director: null };
  }

  /** Five cast names and (movies) the directors. */
  async function fetchCredits(row, key) {
    const series = rowKind(row) === 'series';
    if (!key) return series ? tvmazeCredits(row) : null;
    const stored = positiveId(row.tmdb_id);
    const id = stored ?? (await searchId(row, key));
    if (id === null) return series ? tvmazeCredits(row) : null;
    const credits = series ? await tmdb.getTmdbTvCredits(key, id) : await tmdb.getTmdbMovieCredits(key, id);
    const cast = names(credits.cast).slice(0, CREDIT_NAMES).join(', ') || null;
    const director = series ? null : names(credits.crew.filter((member) => member?.job === 'Director')).join(', ') || null;
    await write(row, {
      tmdb_id: stored === null ? id : undefined,
      cast: cast && !present(row.cast) ? cast : undefined,
      director: director && !present(row.director) ? director : undefined,
    });
    return { cast, director };
  }

  // --- 5. Series extras

  async function tmdbSeriesExtras(row, key, id) {
    const [logos, found] = await Promise.all([tmdb.getTmdbTvLogos(key, id), tmdb.getTmdbTv(key, id)]);
    const episodes = {};
    // One season after another.
    for (const season of list(found?.seasons)) {
      for (const episode of await tmdb.getTmdbTvSeason(key, id, season.season_number)) {
        episodes[`${episode.season_number ?? season.season_number}_${episode.episode_number}`] = {
          image: tmdbImageUrl(episode.still_path, IMAGE_SIZES.still),
          summary: episode.overview || null,
          airDate: episode.air_date || null,
          rating: typeof episode.vote_average === 'number' ? episode.vote_average : null,
        };
      }
    }
    const imdbId = present(found?.external_ids?.imdb_id) ? found.external_ids.imdb_id : null;
    if (found) {
      await write(row, { tmdb_id: positiveId(row.tmdb_id) === null ? id : undefined, imdb_id: missingImdb(row, imdbId) });
    }
    return { tmdbId: id, logo: pickLogo(logos), imdbId, episodes };
  }

  async function tvmazeSeriesExtras(row) {
    const show = await tvmazeShow(row, false);
    if (!show) return null;
    const episodes = {};
    for (const episode of await tvmaze.tvmazeEpisodes(show.showId)) {
      episodes[`${episode.season}_${episode.number}`] = {
        image: episode.image?.medium || episode.image?.original || null,
        summary: stripTags(episode.summary) || null,
        airDate: episode.airdate || null,
        rating: typeof episode.rating?.average === 'number' ? episode.rating.average : null,
      };
    }
    await write(row, { imdb_id: missingImdb(row, show.imdbId) });
    return { tmdbId: null, logo: show.posterUrl, imdbId: show.imdbId, episodes };
  }

  /** The logo, IMDb id and every episode's still, summary, air date and rating, keyed "<season>_<episode>". */
  async function fetchSeriesExtras(row, key) {
    if (key) {
      const id = positiveId(row.tmdb_id) ?? (await searchId(row, key, 'series'));
      if (id !== null) return tmdbSeriesExtras(row, key, id);
    }
    return tvmazeSeriesExtras(row);
  }

  // --- 6. Cast and related titles

  /** Up to 24 cast members with photos and up to 16 recommended titles of a row, from TMDB. */
  async function fetchRelated(row, key) {
    if (!key) return null;
    const series = rowKind(row) === 'series';
    const id = positiveId(row.tmdb_id) ?? (await searchId(row, key));
    if (id === null) return null;
    const [credits, recommended] = await Promise.all(series
      ? [tmdb.getTmdbTvCredits(key, id), tmdb.getTmdbTvRecommendations(key, id)]
      : [tmdb.getTmdbMovieCredits(key, id), tmdb.getTmdbMovieRecommendations(key, id)]);
    return {
      cast: list(credits?.cast).slice(0, RELATED_CAST).map((member) => ({
        id: member.id, name: member.name, character: member.character ?? '',
        photo: tmdbImageUrl(member.profile_path, IMAGE_SIZES.castPhoto),
      })),
      recommendations: list(recommended).slice(0, RELATED_TITLES).map((item) => ({
        id: item.id,
        tmdbId: item.id,
        type: series ? 'series' : 'movie',
        title: item.title ?? item.name ?? '',
        poster: tmdbImageUrl(item.poster_path, POSTER_SIZES.medium),
        rating: typeof item.vote_average === 'number' ? item.vote_average : null,
        year: String(item.release_date ?? item.first_air_date ?? '').slice(0, 4),
      })),
    };
  }

  return { knownBackdrop, fetchBackdrop, fetchSynopsis, fetchMovieExtras, fetchCredits, fetchSeriesExtras, fetchRelated };
}
