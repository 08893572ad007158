// The library view's lists: the watchlist from the account or the local
// library, its filters and sorts, and the series that want fresh videos.

export const SERIES_REFRESH_MS = 60 * 60 * 1000;
export const WATCHLIST_SORTS = ['recent', 'name', 'rating', 'year'];
export const HISTORY_SORTS = ['recent', 'name'];

const positive = (value) => Number.isFinite(Number(value)) && Number(value) > 0;
const textOf = (value) => String(value ?? '');
const COMPLETED_FIELDS = ['imdbRating', 'genres', 'year', 'releaseInfo', 'description', 'videos'];

/**
 * The watchlist: with the account, its items still in the library, neither
 * temporary nor watched nor started, completed from the local library;
 * otherwise the local library as it is.
 */
export function watchlist({ useAccount, items, library }) {
  const local = Array.isArray(library) ? library : [];
  if (!useAccount) return local;
  const byId = new Map(local.map((entry) => [String(entry.id), entry]));
  return (Array.isArray(items) ? items : [])
    .filter((item) => item && !item.removed && !item.temp && Number(item.state?.flaggedWatched) !== 1 && !positive(item.state?.timeOffset))
    .map((item) => {
      const copy = byId.get(String(item._id));
      const entry = { id: String(item._id), type: item.type, name: item.name ?? '', poster: item.poster ?? '', posterShape: item.posterShape };
      for (const field of COMPLETED_FIELDS) if (copy?.[field] !== undefined) entry[field] = copy[field];
      return entry;
    });
}

/** Whether an entry is of the chosen type ("all", "movie", "series" or "other": neither). */
export function matchesType(entry, type) {
  if (type === 'all') return true;
  if (type === 'other') return entry?.type !== 'movie' && entry?.type !== 'series';
  return entry?.type === type;
}

const ratingOf = (entry) => (Number.isFinite(Number.parseFloat(entry?.imdbRating)) ? Number.parseFloat(entry.imdbRating) : 0);
export function yearOf(entry) {
  const year = Number.parseInt(entry?.year, 10);
  if (Number.isFinite(year)) return year;
  const fromRelease = Number.parseInt(/\d{4}/.exec(textOf(entry?.releaseInfo))?.[0], 10);
  return Number.isFinite(fromRelease) ? fromRelease : 0;
}

const SORTERS = {
  recent: null,
  name: (compare) => (a, b) => compare(textOf(a.name), textOf(b.name)),
  rating: () => (a, b) => ratingOf(b) - ratingOf(a),
  year: () => (a, b) => yearOf(b) - yearOf(a),
};

/** The entries of a type whose name holds the search, sorted; "recent" keeps the given order. */
export function filterAndSort(entries, { type = 'all', search = '', sort = 'recent', compare }) {
  const needle = search.trim().toLowerCase();
  const kept = (entries ?? []).filter((entry) => matchesType(entry, type)
    && (needle === '' || textOf(entry.name).toLowerCase().includes(needle)));
  const sorter = SORTERS[sort]?.(compare ?? ((a, b) => a.localeCompare(b)));
  return sorter ? [...kept].sort(sorter) : kept;
}

/** The episodes of a series not yet finished here: those numbered by season and episode. */
export function unwatchedCount(entry, isFinished) {
  if (entry?.type !== 'series' || !Array.isArray(entry.videos)) return 0;
  return entry.videos.filter((video) => video && video.season !== undefined && video.season !== null
    && video.episode !== undefined && video.episode !== null && !isFinished(String(video.id))).length;
}

/** The local series whose videos were never read or are older than an hour. */
export function seriesToRefresh(library, now) {
  return (Array.isArray(library) ? library : []).filter((entry) => entry?.type === 'series'
    && (!positive(entry.lastChecked) || now - Number(entry.lastChecked) > SERIES_REFRESH_MS));
}
