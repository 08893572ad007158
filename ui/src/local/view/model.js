import { isUnderFolder, parentOf } from '../paths.js';

// What the local library screen works out from the entries: its filters,
// banner counts, watch state, the ids it records history under and the
// clean-up split. All pure; the screen binds them.

export const SORT_CHOICES = [
  { id: 'added-desc', key: 'added', dir: 'desc', label: 'sortAdded' },
  { id: 'name-asc', key: 'name', dir: 'asc', label: 'sortNameAsc' },
  { id: 'name-desc', key: 'name', dir: 'desc', label: 'sortNameDesc' },
  { id: 'rating-desc', key: 'rating', dir: 'desc', label: 'sortRating' },
  { id: 'year-desc', key: 'year', dir: 'desc', label: 'sortYearNew' },
  { id: 'year-asc', key: 'year', dir: 'asc', label: 'sortYearOld' },
];

export const POSTER_MIN = 100;
export const POSTER_MAX = 300;
export const POSTER_DEFAULT = 170;

/** The card's size for a poster width: the poster is 2:3, with room for the title below it. */
export function cardSize(width) {
  const clamped = Math.min(POSTER_MAX, Math.max(POSTER_MIN, Number(width) || POSTER_DEFAULT));
  return { width: clamped, height: Math.round(clamped * 1.5) + 44 };
}

export const groupEntry = (group) => (group.kind === 'movie' ? group.entry : group.head);
export const groupEntries = (group) => (group.kind === 'movie' ? [group.entry] : group.episodes);
export const groupId = (group) => (group.kind === 'movie' ? `m:${group.entry.id}` : `s:${group.key}`);

const hasIds = (entry) => Boolean(entry.tmdbId) || Boolean(entry.imdbId);
const hasPoster = (entry) => Boolean(entry.poster) || Boolean(entry.localArt?.poster);

/** A movie that is unavailable, or a show whose every episode is. */
export const groupUnavailable = (group) => groupEntries(group).every((entry) => Boolean(entry.unavailable));

/** Wants the user's help: not skipped, and flagged or without any id. */
const entryNeedsReview = (entry) => !entry.reviewSkipped && (Boolean(entry.needsReview) || !hasIds(entry));
export const groupNeedsReview = (group) => groupEntries(group).some(entryNeedsReview);

const typeMatches = (group, type) => type === 'all' || (type === 'movie' ? group.kind === 'movie' : group.kind === 'show');

/** The filter's media type: the locked host filter wins, favourites look at every type. */
export function filterType(filter, lockFilter, initialFilter) {
  if (lockFilter) return initialFilter === 'series' || initialFilter === 'show' ? 'show' : 'movie';
  if (filter === 'movies') return 'movie';
  if (filter === 'series') return 'show';
  return 'all';
}

export function favoriteKey(group) {
  return group.kind === 'movie'
    ? { id: `local_${group.entry.id}`, type: 'movie' }
    : { id: `local_${group.key}`, type: 'series' };
}

/**
 * The groups the grid shows. `filter` is "all", "movies", "series" or
 * "favorites"; `noMetadata` takes precedence over it (keeping a locked type);
 * `failedPosters` holds the ids of entries whose poster never loaded.
 */
export function visibleGroups(groups, {
  filter = 'all', lockFilter = false, initialFilter = 'all', search = '', hideUnavailable = false, noMetadata = false,
  isFavorite = () => false, failedPosters = new Set(),
} = {}) {
  const type = filterType(filter, lockFilter, initialFilter);
  const text = search.trim().toLowerCase();
  return groups.filter((group) => {
    const head = groupEntry(group);
    if (noMetadata) {
      if (lockFilter && !typeMatches(group, type)) return false;
      const missing = !hasIds(head) || !hasPoster(head) || failedPosters.has(head.id);
      if (!missing) return false;
    } else if (filter === 'favorites' && !lockFilter) {
      const { id, type: kind } = favoriteKey(group);
      if (!isFavorite(id, kind)) return false;
    } else if (!typeMatches(group, type)) {
      return false;
    }
    if (text && !String(head.title ?? head.filename ?? '').toLowerCase().includes(text)) return false;
    if (hideUnavailable && groupUnavailable(group)) return false;
    return true;
  });
}

/** The groups of the current filter type the review banner counts. */
export const reviewGroups = (groups, type) => groups.filter((group) => typeMatches(group, type) && groupNeedsReview(group));

export const unavailableEntries = (entries) => entries.filter((entry) => entry.unavailable);

/** Percent and watched flag from a history row; episodes also count a row marked completed. */
export function watchState(row, { episode = false } = {}) {
  const progress = Number(row?.progress_seconds) || 0;
  const total = Number(row?.total_duration) || 0;
  const percent = total > 0 ? Math.min(100, Math.round((progress / total) * 100)) : 0;
  const completed = episode && Number(row?.completed) === 1;
  return { percent, watched: completed || percent >= 90 };
}

export const movieHistoryId = (entry) => `local_${entry.id}`;

/** The series id an episode's watch is recorded under: stable across rescans of the same show. */
export function episodeSeriesId(entry) {
  const base = entry.imdbId || (entry.tmdbId ? `tmdb_${entry.tmdbId}` : entry.title) || '';
  return `local_${String(base).toLowerCase().replace(/[^a-z0-9]+/g, '_')}`;
}

/** What the card shows under its title. */
export const cardSubtitle = (entry, localWord) => (entry.year ? String(entry.year) : entry.resolution || localWord);

/** Whether a path lies in a folder (or is it): separators unified, letter case kept. */
export const isUnder = isUnderFolder;

/** A movie's folder, or the longest folder all of a show's episodes share (compared without case). */
export function groupFolder(group) {
  const folders = groupEntries(group).map((entry) => parentOf(entry.path));
  if (folders.some((folder) => folder === '')) return '';
  if (folders.length === 0) return '';
  let common = folders[0].split('/');
  for (const folder of folders.slice(1)) {
    const parts = folder.split('/');
    let same = 0;
    while (same < common.length && same < parts.length && common[same].toLowerCase() === parts[same].toLowerCase()) same += 1;
    common = common.slice(0, same);
  }
  return common.join('/');
}

/** Entries, movies and episodes under a folder. */
export function folderCounts(entries, folder) {
  const under = entries.filter((entry) => isUnder(entry.path, folder));
  const movies = under.filter((entry) => entry.type !== 'show').length;
  return { entries: under.length, movies, episodes: under.length - movies };
}

/**
 * Splits the unavailable entries of a scope ("movie", "show" or "all") into
 * those in a folder that is missing now (its drive may come back) and the rest.
 */
export function splitCleanup(entries, missingFolders, scope = 'all') {
  const scoped = unavailableEntries(entries).filter((entry) => scope === 'all' || (scope === 'show' ? entry.type === 'show' : entry.type !== 'show'));
  const offline = [];
  const missing = [];
  for (const entry of scoped) {
    if (missingFolders.some((folder) => isUnder(entry.path, folder))) offline.push(entry);
    else missing.push(entry);
  }
  return { offline, missing };
}

/** The folders shown by Manage Folders: all, or those of one type with the mixed ones. */
export const foldersOfType = (folders, type) => (type === 'all' ? folders : folders.filter((folder) => folder.type === type || folder.type === 'mixed'));

/** "1h 05m", "12m" from minutes. */
export function runtimeText(minutes) {
  const total = Math.round(Number(minutes) || 0);
  if (total <= 0) return '';
  const hours = Math.floor(total / 60);
  return hours > 0 ? `${hours}h ${String(total % 60).padStart(2, '0')}m` : `${total}m`;
}

/** The remaining time of a scan: "1h 2m", "3m 4s" or "5s". */
export function remainingText(seconds) {
  const total = Math.max(0, Math.round(Number(seconds) || 0));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  if (hours > 0) return `${hours}h ${minutes}m`;
  if (minutes > 0) return `${minutes}m ${total % 60}s`;
  return `${total}s`;
}

/** The name an episode card shows. */
export function episodeName(entry, showTitle, tmdbEpisode, fallback) {
  const name = tmdbEpisode?.name ? String(tmdbEpisode.name) : '';
  if (name && !/^episode /i.test(name)) return name;
  if (entry.title && entry.title !== showTitle) return entry.title;
  return name || fallback;
}
