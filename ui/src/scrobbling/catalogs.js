// Trakt catalogue rows for the addon home pages: the user's library, the
// recommendations, the public charts and the user's own lists, each page
// turned into catalogue items with posters by IMDb id.

export const PAGE_SIZE = 30;
export const CACHE_MS = 1_800_000;

// key, request path, group; the label and description are texts of the settings dictionary.
export const CATALOGUE_TYPES = Object.freeze([
  ['playback', '/sync/playback', 'library'],
  ['watchlist', '/users/me/watchlist', 'library'],
  ['history', '/users/me/history', 'library'],
  ['collection-movies', '/users/me/collection/movies', 'library'],
  ['collection-shows', '/users/me/collection/shows', 'library'],
  ['recommendations-movies', '/recommendations/movies', 'recommendations'],
  ['recommendations-shows', '/recommendations/shows', 'recommendations'],
  ['trending-movies', '/movies/trending', 'charts'],
  ['trending-shows', '/shows/trending', 'charts'],
  ['popular-movies', '/movies/popular', 'charts'],
  ['popular-shows', '/shows/popular', 'charts'],
  ['watched-movies', '/movies/watched', 'charts'],
  ['watched-shows', '/shows/watched', 'charts'],
  ['anticipated-movies', '/movies/anticipated', 'charts'],
  ['anticipated-shows', '/shows/anticipated', 'charts'],
].map(([key, path, group]) => Object.freeze({ key, path, group })));
export const CATALOGUE_KEYS = Object.freeze(CATALOGUE_TYPES.map((type) => type.key));
// These deliver their titles directly instead of wrapped in a `movie` or `show` member.
const UNWRAPPED = new Set(['recommendations-movies', 'recommendations-shows', 'popular-movies', 'popular-shows']);
const EPISODE_NAMED = new Set(['history', 'playback']);

const emptyPage = () => ({ items: [], hasMore: false });

function itemType(element, key) {
  const type = element?.type;
  if (type === 'movie' || element?.movie) return 'movie';
  if (type === 'show' || type === 'series' || type === 'episode' || element?.show) return 'series';
  return key.includes('movie') ? 'movie' : 'series';
}

/** One answer element -> a catalogue item, or null without an IMDb id. */
export function toCatalogItem(element, key, posterUrl, { episodeNaming = EPISODE_NAMED.has(key) } = {}) {
  const title = UNWRAPPED.has(key) ? element : (element?.movie ?? element?.show ?? element);
  const imdb = title?.ids?.imdb;
  if (typeof imdb !== 'string' || !imdb.startsWith('tt')) return null;
  const rating = Number(title.rating);
  const item = {
    id: imdb,
    type: itemType(element, key),
    name: title.title ?? '',
    poster: posterUrl(imdb),
    imdbRating: Number.isFinite(rating) && title.rating !== undefined && title.rating !== null ? rating.toFixed(1) : undefined,
    year: title.year,
  };
  const episode = element?.episode;
  if (episodeNaming && element?.type === 'episode' && episode) {
    const marker = `S${episode.season}:E${episode.number}`;
    item.name = `${item.name} — ${marker}`;
    item.releaseInfo = marker;
    item.traktSeason = episode.season;
    item.traktEpisode = episode.number;
  }
  if (key === 'playback' && element?.progress !== undefined) item.progress = element.progress;
  return item;
}

// History keeps one entry per IMDb id: the latest watch of a show, the first of a movie.
function dedupeHistory(list) {
  const kept = new Map();
  for (const element of list) {
    const imdb = (element?.movie ?? element?.show)?.ids?.imdb;
    if (!imdb) continue;
    const known = kept.get(imdb);
    if (!known) {
      kept.set(imdb, element);
      continue;
    }
    const isShow = element.type !== 'movie' && !element.movie;
    if (isShow && Date.parse(element.watched_at ?? '') > Date.parse(known.watched_at ?? '')) kept.set(imdb, element);
  }
  return [...kept.values()];
}

/**
 * `scrobbler` gives the authorised requests and the Trakt host; `endpoint`
 * names the poster service; `now()` in ms.
 */
export function createTraktCatalogs({ scrobbler, endpoint, now = Date.now }) {
  const cache = new Map();
  const posterUrl = (imdb) => `${endpoint('posters')}/poster/medium/${imdb}/img`;

  async function getList(path, page) {
    const url = `${scrobbler.traktUrl(path)}?limit=${PAGE_SIZE}&page=${page}`;
    const response = await scrobbler.makeTraktAuthorizedRequest(url, { method: 'GET' });
    if (!response?.ok) return null;
    const answer = JSON.parse(await response.text());
    return Array.isArray(answer) ? answer : null;
  }

  function cached(key) {
    const hit = cache.get(key);
    return hit && now() - hit.at < CACHE_MS ? hit.page : null;
  }

  async function fetchTraktCatalog(type, page = 1) {
    const known = CATALOGUE_TYPES.find((entry) => entry.key === type);
    if (!known) return emptyPage();
    const cacheKey = `catalog:${type}:${page}`;
    if (type !== 'playback') {
      const hit = cached(cacheKey);
      if (hit) return hit;
    }
    try {
      let list = await getList(known.path, page);
      if (!list) return emptyPage();
      const received = list.length;
      if (type === 'history') list = dedupeHistory(list);
      const items = list.map((element) => toCatalogItem(element, type, posterUrl)).filter(Boolean);
      const result = { items, hasMore: received >= PAGE_SIZE };
      if (type !== 'playback') cache.set(cacheKey, { at: now(), page: result });
      return result;
    } catch {
      return emptyPage();
    }
  }

  async function fetchTraktLists() {
    try {
      const response = await scrobbler.makeTraktAuthorizedRequest(scrobbler.traktUrl('/users/me/lists'), { method: 'GET' });
      if (!response?.ok) return [];
      const answer = JSON.parse(await response.text());
      if (!Array.isArray(answer)) return [];
      return answer
        .filter((list) => list?.ids?.slug)
        .map((list) => ({ id: { trakt: list.ids.trakt, slug: list.ids.slug }, name: list.name ?? list.ids.slug }));
    } catch {
      return [];
    }
  }

  async function fetchTraktListCatalog(slug, page = 1) {
    const cacheKey = `list:${slug}:${page}`;
    const hit = cached(cacheKey);
    if (hit) return hit;
    try {
      const list = await getList(`/users/me/lists/${encodeURIComponent(slug)}/items`, page);
      if (!list) return emptyPage();
      const items = list
        .map((element) => toCatalogItem(element, 'list', posterUrl, { episodeNaming: false }))
        .filter(Boolean);
      const result = { items, hasMore: list.length >= PAGE_SIZE };
      cache.set(cacheKey, { at: now(), page: result });
      return result;
    } catch {
      return emptyPage();
    }
  }

  return { fetchTraktCatalog, fetchTraktLists, fetchTraktListCatalog, clear: () => cache.clear() };
}
