// A streaming service's catalogue, built from TMDB's discover search by watch
// provider: the category pills, the requests of one view page and the items
// they give.
import { endpoint } from '../../platform/endpoints.js';
import { shellFetch } from '../../platform/shellFetch.js';
import { POSTER_SIZES, BACKDROP_SIZES, tmdbImageUrl } from '../metadata/images.js';
import { providerFilter } from '../streamingServices.js';

const TIMEOUT_MS = 15000;
const MAX_BODY_BYTES = 4 * 1024 * 1024;
export const TMDB_PAGES_PER_VIEW_PAGE = 4;
export const TOP_COUNT = 10;
export const MORE_COUNT = 20;

const pill = (id, movies, series, movieGenres = [], tvGenres = []) => Object.freeze({ id, movies, series, movieGenres, tvGenres });

// Labels are texts of vod:catalogues.categories.<id>.
export const SERVICE_CATEGORIES = Object.freeze([
  pill('all', true, true),
  pill('movies', true, false),
  pill('tv', false, true),
  pill('docs', true, true, [99], [99]),
  pill('anim', true, true, [16], [16]),
  pill('kids', true, true, [10751], [10751]),
  pill('reality', false, true, [], [10764]),
  pill('action', true, true, [28], [10759]),
  pill('comedy', true, true, [35], [35]),
  pill('drama', true, true, [18], [18]),
  pill('horror', true, true, [27], [9648]),
  pill('scifi', true, true, [878], [10765]),
  pill('thriller', true, false, [53]),
  pill('romance', true, false, [10749]),
]);

// Pills that make no sense on one page even where the other side has titles.
const DROPPED = { movie: new Set(['tv', 'reality', 'movies']), series: new Set(['movies', 'thriller', 'romance', 'tv']) };

/**
 * The pills of a page type, each with the sides it asks: on the Movies page
 * the series side is off, on the Series page the movie side; without a type
 * (the addon pages) every pill stays as it is.
 */
export function categoriesFor(type) {
  if (type !== 'movie' && type !== 'series') return SERVICE_CATEGORIES;
  const movies = type === 'movie';
  return SERVICE_CATEGORIES
    .filter((entry) => !DROPPED[type].has(entry.id) && (movies ? entry.movies : entry.series))
    .map((entry) => ({ ...entry, movies: entry.movies && movies, series: entry.series && !movies }));
}

/** The TMDB pages of a view page: p asks 4(p - 1) + 1 to 4p. */
export function tmdbPagesFor(viewPage) {
  const first = (viewPage - 1) * TMDB_PAGES_PER_VIEW_PAGE + 1;
  return Array.from({ length: TMDB_PAGES_PER_VIEW_PAGE }, (_, index) => first + index);
}

/** A discover answer other than 2xx; the view shows its status. */
export class TmdbStatusError extends Error {
  constructor(status) {
    super(`TMDB responded with status ${status}`);
    this.status = status;
  }
}

/** The discover address of one TMDB page ("movie" or "tv"). */
export function discoverUrl(base, kind, { service, genres = [], page }) {
  const query = new URLSearchParams({
    with_watch_providers: providerFilter(service),
    watch_region: 'US',
    with_watch_monetization_types: 'flatrate|free|ads',
    sort_by: 'popularity.desc',
    include_adult: 'false',
    page: String(page),
  });
  if (genres.length > 0) query.set('with_genres', genres.join(','));
  return `${base}/3/discover/${kind}?${query}`;
}

const yearOf = (date) => String(date ?? '').slice(0, 4);

/** A discover result as a catalogue item; nothing for one without a poster. */
export function toCatalogItem(result, type) {
  if (!result?.poster_path) return null;
  const rating = Number(result.vote_average) || 0;
  const item = {
    id: `tmdb:${result.id}`,
    type,
    name: String((type === 'movie' ? result.title : result.name) ?? result.title ?? result.name ?? ''),
    poster: tmdbImageUrl(result.poster_path, POSTER_SIZES.medium),
    background: tmdbImageUrl(result.backdrop_path, BACKDROP_SIZES.medium),
    description: String(result.overview ?? ''),
    releaseInfo: yearOf(type === 'movie' ? result.release_date : result.first_air_date),
  };
  if (rating > 0) item.imdbRating = rating.toFixed(1);
  return item;
}

/** `list` with the items of `more` whose ids it lacks appended. */
export function appendUnique(list, more) {
  const seen = new Set(list.map((entry) => entry.id));
  const added = more.filter((entry) => !seen.has(entry.id) && seen.add(entry.id));
  return added.length > 0 ? [...list, ...added] : list;
}

/**
 * The discover client over `fetch` (the shell's) and `base` () -> the TMDB
 * address. Discover goes to TMDB directly, without the metadata layer's client,
 * and so without its language parameter.
 */
export function createServiceDiscover({ fetch = shellFetch, base = () => endpoint('tmdb') } = {}) {
  async function discoverPage(key, kind, options) {
    const response = await fetch(discoverUrl(base(), kind, options), {
      method: 'GET',
      headers: { Authorization: `Bearer ${key}`, Accept: 'application/json' },
      timeout: TIMEOUT_MS,
      maxBodyBytes: MAX_BODY_BYTES,
    });
    if (!response.ok) throw new TmdbStatusError(response.status);
    const answer = await response.json();
    return Array.isArray(answer?.results) ? answer.results : [];
  }

  async function side(key, kind, type, service, genres, viewPage) {
    const pages = await Promise.all(tmdbPagesFor(viewPage).map((page) => discoverPage(key, kind, { service, genres, page })));
    return pages.flat().map((result) => toCatalogItem(result, type)).filter(Boolean);
  }

  /** The movies and series of one view page of a service in a category (a pill of `categoriesFor`). */
  async function loadViewPage({ key, service, category, viewPage }) {
    const [movies, series] = await Promise.all([
      category.movies ? side(key, 'movie', 'movie', service, category.movieGenres, viewPage) : [],
      category.series ? side(key, 'tv', 'series', service, category.tvGenres, viewPage) : [],
    ]);
    return { movies, series };
  }

  return { discoverPage, loadViewPage };
}

export const serviceDiscover = createServiceDiscover();

/**
 * The sections of the "all" pill: the top ten and the next twenty of each
 * side; the series top ten only when there are ten series.
 */
export function allSections(movies, series) {
  return [
    { key: 'topMovies', items: movies.slice(0, TOP_COUNT), ranked: true },
    { key: 'moreMovies', items: movies.slice(TOP_COUNT, TOP_COUNT + MORE_COUNT) },
    series.length >= TOP_COUNT && { key: 'topSeries', items: series.slice(0, TOP_COUNT), ranked: true },
    { key: 'moreSeries', items: series.slice(TOP_COUNT, TOP_COUNT + MORE_COUNT) },
  ].filter((section) => section && section.items.length > 0);
}
