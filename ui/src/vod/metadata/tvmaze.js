// TVmaze: where series get their metadata while no TMDB token is set. Plain
// GETs without a key; any failure counts as not found.
import { METADATA_CACHE_MAX_AGE_MS, createTimedCache } from './cache.js';
import { logLookupFailure } from './log.js';
import { HttpStatusError, getJson } from './request.js';

const CAST_NAMES = 5;
const list = (value) => (Array.isArray(value) ? value : []);

/** HTML tags removed, trimmed; "" for none. */
export function stripTags(html) {
  return typeof html === 'string' ? html.replace(/<[^>]*>/g, '').trim() : '';
}

const castNames = (entries) => list(entries).map((entry) => entry?.person?.name).filter(Boolean).slice(0, CAST_NAMES).join(', ');

/** A TVmaze show as the views use it. */
export function tvmazeShowRecord(show) {
  const image = show.image?.original || show.image?.medium || null;
  const year = typeof show.premiered === 'string' ? show.premiered.split('-')[0] : '';
  return {
    found: true,
    showId: show.id,
    title: show.name ?? '',
    overview: stripTags(show.summary),
    genres: list(show.genres).join(', '),
    backdropUrl: image,
    posterUrl: image,
    rating: typeof show.rating?.average === 'number' ? show.rating.average : null,
    year: year || null,
    status: show.status ?? null,
    cast: castNames(show._embedded?.cast),
    imdbId: show.externals?.imdb || null,
    tvdbId: show.externals?.thetvdb ?? null,
  };
}

export function createTvmaze({ fetch, base, now = Date.now }) {
  const cache = createTimedCache({ maxAgeMs: METADATA_CACHE_MAX_AGE_MS, now });

  // The answer of a path, cached under `cacheKey`; `onFailure` (the error) gives the answer of a failure, not cached.
  async function cachedGet(cacheKey, path, onFailure) {
    const cached = cache.get(cacheKey);
    if (cached !== undefined) return cached;
    try {
      const answer = await getJson(fetch, `${base()}${path}`, { what: 'TVmaze' });
      cache.set(cacheKey, answer);
      return answer;
    } catch (error) {
      return onFailure(error);
    }
  }

  const failed = (what, empty) => (error) => {
    logLookupFailure(`TVmaze ${what}`, error);
    return empty;
  };

  async function search(query) {
    const q = encodeURIComponent(String(query));
    return list(await cachedGet(`search_${q}`, `/search/shows?q=${q}`, failed('search', [])));
  }

  // A 404 is TVmaze's "no such show": an answer worth keeping.
  async function singleSearch(query) {
    const q = encodeURIComponent(String(query));
    const cacheKey = `single_search_${q}`;
    const answer = await cachedGet(cacheKey, `/singlesearch/shows?q=${q}&embed=cast`, (error) => {
      if (error instanceof HttpStatusError && error.status === 404) {
        cache.set(cacheKey, null);
        return null;
      }
      return failed('single search', null)(error);
    });
    return answer && typeof answer === 'object' && answer.id !== undefined ? answer : null;
  }

  const cast = async (showId) => list(await cachedGet(`cast_${showId}`, `/shows/${encodeURIComponent(String(showId))}/cast`, failed('cast', [])));
  const episodes = async (showId) => list(await cachedGet(`episodes_${showId}`, `/shows/${encodeURIComponent(String(showId))}/episodes`, failed('episodes', [])));

  /** The show of a title: the single search, else the best-scored search hit; {found: false} for none. */
  async function lookupShow(title) {
    let show = await singleSearch(title);
    if (!show) {
      const best = (await search(title)).reduce((top, hit) => (
        hit?.show && (top === null || Number(hit.score ?? 0) > Number(top.score ?? 0)) ? hit : top), null);
      show = best?.show ?? null;
    }
    return show ? tvmazeShowRecord(show) : { found: false };
  }

  /** `lookupShow` with the cast taken from the show's own cast list when that has names. */
  async function lookupShowWithCast(title) {
    const record = await lookupShow(title);
    if (!record.found) return record;
    const names = castNames(await cast(record.showId));
    return names ? { ...record, cast: names } : record;
  }

  return {
    tvmazeSearch: search,
    tvmazeSingleSearch: singleSearch,
    tvmazeCast: cast,
    tvmazeEpisodes: episodes,
    tvmazeLookupShow: lookupShow,
    tvmazeLookupShowWithCast: lookupShowWithCast,
  };
}
