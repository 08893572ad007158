import { episodeSeriesId, groupEntries, movieHistoryId } from './model.js';

// The screen's actions that reach past the local store: watch history,
// scrobbles and the path checks before playing. `services` is the screen's
// services object (services.js).

const MOVIE_DEFAULT_SECONDS = 3600;
const EPISODE_DEFAULT_SECONDS = 1800;
const posterOf = (entry) => entry.poster || entry.localArt?.poster || null;

const idsOf = (entry) => ({ imdbId: entry.imdbId || null, tmdbId: entry.tmdbId || null });

/** Marks an entry watched (or unwatched): history rows first, then the scrobbler for titles it can name. */
export async function setEntryWatched(services, entry, watched) {
  const { history } = services;
  if (entry.type !== 'show') {
    const mediaId = movieHistoryId(entry);
    if (!watched) {
      await history.clearVodWatchHistory(mediaId, 'movie');
      return;
    }
    const seconds = entry.runtime ? entry.runtime * 60 : MOVIE_DEFAULT_SECONDS;
    await history.recordVodWatch(mediaId, 'movie', 'local', entry.title, posterOf(entry));
    await history.updateVodWatchProgress(mediaId, 'movie', seconds, seconds, 'local', entry.title, posterOf(entry));
    if (entry.tmdbId || entry.imdbId) {
      await services.scrobbleWatched({ title: entry.title, year: entry.year ?? null, ...idsOf(entry), type: 'movie', percent: 100 }).catch(() => {});
    }
    return;
  }
  if (!watched) {
    await history.deleteEpisodeHistory(entry.id);
    return;
  }
  const seriesId = episodeSeriesId(entry);
  const season = entry.season ?? 1;
  const episode = entry.episode ?? 1;
  const title = entry.title || `Episode ${episode}`;
  const seconds = entry.runtime ? entry.runtime * 60 : EPISODE_DEFAULT_SECONDS;
  await history.recordVodWatch(seriesId, 'series', 'local', entry.title, posterOf(entry), season, episode, title);
  await history.recordEpisodeWatch(entry.id, seriesId, 'local', season, episode, title, seconds, seconds);
  if (entry.tmdbId || entry.imdbId) {
    await services.scrobbleWatched({
      title: entry.title, year: entry.year ?? null, ...idsOf(entry), type: 'series', season, episode, percent: 100,
    }).catch(() => {});
  }
}

/**
 * Plays an entry when its file is there: an entry known missing, or one whose
 * file vanished since the last sync (which marks it), answers "missing"
 * instead. `play(request)` gets the play request.
 */
export async function playEntry(services, entry, group, play) {
  if (entry.unavailable) return 'missing';
  let exists = true;
  try {
    exists = await services.checkPathExists(entry.path);
  } catch {
    // A check that fails does not stop playback; the player reports a file it cannot open.
    exists = true;
  }
  if (exists === false) {
    services.markEntriesAvailability([entry.id], []);
    return 'missing';
  }
  play(services.localEntryToVodPlayInfo(entry, group?.kind === 'show' ? group : undefined));
  return 'played';
}

/** The watch state of every entry of the groups: movies from vod_history, episodes from episode_history. */
export async function readWatchRows(history, groups) {
  const movies = [];
  const episodes = [];
  for (const group of groups) {
    for (const entry of groupEntries(group)) {
      if (group.kind === 'movie') movies.push(movieHistoryId(entry));
      else episodes.push(String(entry.id));
    }
  }
  const [movieRows, episodeRows] = await Promise.all([
    movies.length ? history.getBulkMovieProgress(movies) : {},
    episodes.length ? history.getBulkEpisodeProgress(episodes) : {},
  ]);
  return { movies: movieRows ?? {}, episodes: episodeRows ?? {} };
}
