// Playlist items hold a copy of what they point at. The copy is refreshed
// against the library (and the local files), so titles, artwork and play
// addresses follow the provider; an item whose media is gone is marked, and
// three days later taken out of every playlist.
import { overrideKey, applyOverride } from './overridesStore.js';
import { findLocalEntry } from './playlistItems.js';

export const UNRESOLVABLE_PRUNE_MS = 3 * 24 * 60 * 60 * 1000;
export const REFRESHED_FIELDS = Object.freeze([
  'title', 'poster', 'backdropUrl', 'directUrl', 'sourceId', 'sourceName', 'seriesTitle', 'episodeTitle', 'seasonNum',
  'episodeNum', 'duration', 'unresolvableSince', 'unavailable',
]);

/**
 * The local library until it exists: never loaded. A local item is judged
 * only against a library that loaded, so none is marked or pruned meanwhile.
 * A library gives load() -> entries or null, groupLocal(entries) and
 * localEntryToStoredMovie(entry).
 */
export const NO_LOCAL_LIBRARY = Object.freeze({
  load: async () => null,
  groupLocal: () => [],
  localEntryToStoredMovie: (entry) => entry,
});

const LOCAL_EPISODE_TITLE = /^Episode /;
const SERIES_PREFIX_LENGTH = 'local_'.length;

/** Seconds from a length in minutes; null when there is none. */
export function minutesToSeconds(minutes) {
  const value = Number(minutes);
  return minutes !== null && minutes !== '' && Number.isFinite(value) && value > 0 ? Math.round(value * 60) : null;
}

const twoDigits = (number) => String(Number(number) || 0).padStart(2, '0');
const episodeTitleText = (show, season, episode, title) => `${show} - S${twoDigits(season)}E${twoDigits(episode)}${title ? `: ${title}` : ''}`;
const firstOf = (...values) => values.find((value) => value !== undefined && value !== null && value !== '');

const unresolvable = (item, now) => ({ ...item, unresolvableSince: item.unresolvableSince || now });
const resolved = (item, fields) => ({ ...item, ...fields, unresolvableSince: undefined });

async function one(db, sql, values) {
  const rows = await db.query(sql, values);
  return rows[0] ?? null;
}

const overrideOf = (db, mediaId, mediaType) => one(
  db, 'SELECT * FROM vod_metadata_overrides WHERE override_key = ?', [overrideKey(mediaId, mediaType)],
);

async function refreshLocal(item, localLibrary, now) {
  const entries = await localLibrary.load();
  if (!Array.isArray(entries)) return item;
  const entry = findLocalEntry(item, entries);
  if (!entry) return unresolvable(item, now);
  const duration = minutesToSeconds(entry.runtime) ?? item.duration;
  if (item.itemType !== 'episode') {
    const stored = localLibrary.localEntryToStoredMovie(entry) ?? {};
    return resolved(item, {
      title: firstOf(stored.title, stored.name, item.title),
      poster: firstOf(stored.stream_icon, item.poster),
      backdropUrl: firstOf(stored.backdrop_path, stored.backdrop, item.backdropUrl),
      directUrl: firstOf(stored.direct_url, entry.path, item.directUrl),
      duration,
      sourceName: 'Local',
      unavailable: Boolean(entry.unavailable),
    });
  }
  const key = String(item.seriesId ?? '').slice(SERIES_PREFIX_LENGTH);
  const group = localLibrary.groupLocal(entries).find((candidate) => candidate.kind === 'show' && candidate.key === key);
  if (!group) return unresolvable(item, now);
  const show = firstOf(group.head?.title, item.seriesTitle, item.title);
  const episodeTitle = entry.title && !LOCAL_EPISODE_TITLE.test(entry.title) ? entry.title : undefined;
  return resolved(item, {
    title: episodeTitleText(show, entry.season, entry.episode, episodeTitle),
    seriesTitle: show,
    episodeTitle,
    seasonNum: entry.season,
    episodeNum: entry.episode,
    poster: firstOf(group.head?.poster, item.poster),
    backdropUrl: firstOf(group.head?.backdrop, item.backdropUrl),
    directUrl: firstOf(entry.path, item.directUrl),
    duration,
    sourceName: 'Local',
    unavailable: Boolean(entry.unavailable),
  });
}

async function refreshMovie(item, db, now) {
  const found = await one(db, 'SELECT * FROM vodMovies WHERE stream_id = ?', [item.mediaId]);
  if (!found) return unresolvable(item, now);
  const row = applyOverride(found, await overrideOf(db, found.stream_id, 'movie'));
  return resolved(item, {
    title: firstOf(row.title, row.name, item.title),
    poster: firstOf(row.stream_icon, row.backdrop_path, item.poster),
    backdropUrl: firstOf(row.backdrop_path, item.backdropUrl),
    directUrl: firstOf(row.direct_url, item.directUrl),
    sourceId: firstOf(row.source_id, item.sourceId),
    duration: minutesToSeconds(row.duration) ?? item.duration,
  });
}

async function refreshEpisode(item, db, now) {
  const hasSeries = item.seriesId !== undefined && item.seriesId !== null && item.seriesId !== '';
  const episode = hasSeries
    ? await one(db, 'SELECT * FROM vodEpisodes WHERE id = ? AND series_id = ?', [item.mediaId, item.seriesId])
    : await one(db, 'SELECT * FROM vodEpisodes WHERE id = ?', [item.mediaId]);
  if (!episode) return unresolvable(item, now);
  const found = hasSeries ? await one(db, 'SELECT * FROM vodSeries WHERE series_id = ?', [item.seriesId]) : null;
  const series = found ? applyOverride(found, await overrideOf(db, found.series_id, 'series')) : null;
  const seriesTitle = firstOf(series?.title, series?.name, item.seriesTitle, item.title);
  const episodeTitle = firstOf(episode.title) ?? undefined;
  const seasonNum = Number(episode.season_num) || 0;
  const episodeNum = Number(episode.episode_num) || 0;
  return resolved(item, {
    title: episodeTitleText(seriesTitle, seasonNum, episodeNum, episodeTitle),
    seriesTitle,
    episodeTitle,
    seasonNum,
    episodeNum,
    poster: firstOf(series?.cover, item.poster),
    backdropUrl: firstOf(series?.backdrop_path, item.backdropUrl),
    directUrl: firstOf(episode.direct_url, item.directUrl),
    sourceId: firstOf(series?.source_id, item.sourceId),
    duration: minutesToSeconds(episode.duration) ?? item.duration,
  });
}

/**
 * The item as the library has it now; on any error the item unchanged.
 * deps: `db` (query), `localLibrary`, `now` (ms).
 */
export async function refreshPlaylistItem(item, { db, localLibrary = NO_LOCAL_LIBRARY, now = Date.now() }) {
  try {
    if (item.sourceId === 'local') return await refreshLocal(item, localLibrary, now);
    if (item.itemType === 'episode') return await refreshEpisode(item, db, now);
    return await refreshMovie(item, db, now);
  } catch {
    return item;
  }
}

/**
 * Writes refreshed copies back into the playlists (`playlists`: the store's
 * state with its actions): changed fields are patched in, and items that
 * could not be found for more than three days leave every playlist.
 */
export function applyRefreshedItems(refreshed, { playlists, now = Date.now() }) {
  const twins = new Map((refreshed ?? []).map((item) => [item.id, item]));
  const doomed = [];
  for (const playlist of playlists.playlists) {
    for (const item of playlist.items ?? []) {
      const twin = twins.get(item.id);
      if (!twin) continue;
      if (twin.unresolvableSince && now - twin.unresolvableSince > UNRESOLVABLE_PRUNE_MS) {
        doomed.push(item.id);
        continue;
      }
      const patch = {};
      for (const field of REFRESHED_FIELDS) if (twin[field] !== item[field]) patch[field] = twin[field];
      if (Object.keys(patch).length > 0) playlists.updatePlaylistItem(playlist.id, item.id, patch);
    }
  }
  playlists.removeItemsFromAllPlaylists(doomed);
  return doomed;
}

/** Every distinct item of the given playlists, refreshed in parallel. */
export function refreshItems(items, deps) {
  const distinct = [...new Map((items ?? []).map((item) => [item.id, item])).values()];
  return Promise.all(distinct.map((item) => refreshPlaylistItem(item, deps)));
}
