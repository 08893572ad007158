// How the on-demand lists are ordered: the sort keys, their default
// directions and the values each key reads from a movie or series row.
import { compareText } from './textOrder.js';

export const SORT_KEYS = ['added', 'name', 'year', 'rating', 'lastWatched'];
export const FAVORITE_SORT_KEYS = ['default', 'name', 'year', 'rating', 'lastWatched'];

export const DEFAULT_SORT_DIRECTIONS = Object.freeze({
  default: 'desc', added: 'desc', name: 'asc', year: 'desc', rating: 'desc', lastWatched: 'desc',
});

/** The sort after choosing `key`: a new key takes its default direction, the current one flips. */
export function chooseSort(current, key) {
  if (current.key === key) return { key, dir: current.dir === 'asc' ? 'desc' : 'asc' };
  return { key, dir: DEFAULT_SORT_DIRECTIONS[key] ?? 'asc' };
}

const present = (value) => value !== undefined && value !== null && String(value).trim() !== '';
const TRAILING_YEAR = /(?:^|[\s\-([])[([]?(\d{4})[)\]]?\s*$/;

/** The year of a row: its `year`, else its release date, else a year ending its name; null when none. */
export function itemYear(item) {
  if (!item) return null;
  if (present(item.year)) {
    const year = Number.parseInt(String(item.year).replace(/"/g, ''), 10);
    if (Number.isFinite(year)) return year;
  }
  const released = item.release_date ?? item.releaseDate;
  if (present(released)) {
    const year = Number.parseInt(String(released).slice(0, 4), 10);
    if (Number.isFinite(year)) return year;
  }
  const match = TRAILING_YEAR.exec(String(item.name ?? '').trim());
  return match ? Number(match[1]) : null;
}

/** The rating a row sorts by: the 5-based one when given, else the text with only digits and dots kept. */
export function itemRating(item) {
  const fiveBased = Number(item?.rating_5based);
  if (present(item?.rating_5based) && Number.isFinite(fiveBased) && fiveBased > 0) return fiveBased;
  if (!present(item?.rating)) return null;
  const value = Number.parseFloat(String(item.rating).replace(/[^\d.]/g, ''));
  return Number.isFinite(value) ? value : null;
}

/** When a row was added, in ms: a number (or digits) as it is, else a parsed date; 0 when unreadable. */
export function itemAdded(item) {
  const value = item?.added;
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (!present(value)) return 0;
  const text = String(value).trim();
  if (/^-?\d+(?:\.\d+)?$/.test(text)) return Number(text);
  const parsed = Date.parse(text);
  return Number.isNaN(parsed) ? 0 : parsed;
}

export const itemTitle = (item) => (present(item?.title) ? item.title : item?.name ?? '');

/** The id a row is known by in the watch history and the favourites. */
export const itemId = (item) => item?.stream_id ?? item?.series_id ?? item?.id ?? null;

const orMissing = (value) => (value === null || value === undefined ? -Infinity : value);

/**
 * The list sorted by `key` and `dir` (a stable sort). `lastWatched` is a map
 * id -> newest watch time, `favoriteAdded` one id -> the favourite's time.
 */
export function sortItems(items, { key, dir }, { lastWatched = new Map(), favoriteAdded = new Map(), language } = {}) {
  const sign = dir === 'asc' ? 1 : -1;
  let compare;
  if (key === 'name') {
    compare = (a, b) => compareText(itemTitle(a), itemTitle(b), language);
  } else {
    const valueOf = {
      added: itemAdded,
      year: (item) => orMissing(itemYear(item)),
      rating: (item) => orMissing(itemRating(item)),
      lastWatched: (item) => orMissing(lastWatched.get(String(itemId(item)))),
      default: (item) => orMissing(favoriteAdded.get(String(itemId(item)))),
    }[key];
    if (!valueOf) return [...items];
    compare = (a, b) => {
      const x = valueOf(a);
      const y = valueOf(b);
      return x === y ? 0 : x < y ? -1 : 1;
    };
  }
  return [...items].sort((a, b) => sign * compare(a, b));
}
