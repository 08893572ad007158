// Playing a card straight away: a movie as it is, a series at the episode
// where the user stands, both recorded in the watch history first.
import { episodeDone, episodeSeconds } from './watching.js';
import { itemTitle } from './sorting.js';

const RESUME_AFTER_SECONDS = 10;
// A start this far through an episode begins it again.
const STARTED_OVER_SHARE = 0.95;

const text = (value) => (value === undefined || value === null ? '' : String(value));
const yearOf = (row) => text(row.year).replace(/"/g, '') || text(row.release_date ?? row.releaseDate).slice(0, 4) || undefined;
const tmdbIdOf = (row) => (Number(row.tmdb_id) > 0 ? Number(row.tmdb_id) : undefined);

/** The player's request for a movie row. `backdrop(path)` turns a TMDB path into its large image address. */
export function movieRequest(row, { backdrop = (path) => path } = {}) {
  const poster = row.stream_icon || undefined;
  return {
    url: row.direct_url,
    title: itemTitle(row),
    year: yearOf(row),
    plot: row.plot || undefined,
    type: 'movie',
    source_id: row.source_id,
    mediaId: row.stream_id,
    posterUrl: poster,
    backdropUrl: (row.backdrop_path && backdrop(row.backdrop_path)) || poster,
    tmdbId: tmdbIdOf(row),
    imdbId: row.imdb_id || undefined,
  };
}

/**
 * Plays a movie row: recorded as watched, then handed to `play`. `extras`
 * may give the shown plot, backdrop and logo (the details view).
 */
export async function playMovie(row, { access, play, backdrop, extras = {} }) {
  await access.recordVodWatch(row.stream_id, 'movie', row.source_id, itemTitle(row) || 'Unknown', row.stream_icon || undefined)
    .catch(() => {});
  const request = movieRequest(row, { backdrop });
  return play({
    ...request,
    plot: extras.plot || request.plot,
    posterUrl: request.posterUrl || row.cover || row.poster || undefined,
    backdropUrl: extras.backdropUrl || request.backdropUrl,
    logoUrl: extras.logoUrl || undefined,
  });
}

/** Where an episode starts: its saved position when not finished and past 10 s. */
export function resumeSeconds(stored, total) {
  if (!stored) return 0;
  const seconds = Number(stored.progress_seconds) || 0;
  const length = Number(stored.total_duration) || total;
  const finished = Number(stored.completed) === 1 || stored.completed === true || (length > 0 && seconds / length >= STARTED_OVER_SHARE);
  return !finished && seconds > RESUME_AFTER_SECONDS ? seconds : 0;
}

/** The episode to play: the one asked for, else the first not watched, else the first. */
export function episodeToPlay(episodes, progress, { season, episode } = {}) {
  const sorted = [...episodes].sort((a, b) => (Number(a.season_num) - Number(b.season_num)) || (Number(a.episode_num) - Number(b.episode_num)));
  if (Number(season) > 0 && Number(episode) > 0) {
    const asked = sorted.find((row) => Number(row.season_num) === Number(season) && Number(row.episode_num) === Number(episode));
    if (asked) return asked;
  }
  return sorted.find((row) => !episodeDone(progress[String(row.id)], row)) ?? sorted[0] ?? null;
}

const episodeInfoText = (season, number, title) => `S${season} E${number}${title ? ` · ${title}` : ''}`;

/**
 * Plays a series row at an episode. `deps`: access (watch history and
 * episodes), loadEpisodes (fetches them from the provider when none are
 * stored; answers their count), play, backdrop, episodeLabel(number).
 * Answers false when the series has no episode to play.
 */
export async function playSeries(row, at, deps) {
  const { access, loadEpisodes } = deps;
  let episodes = await access.getSeriesEpisodes(row.series_id);
  if (episodes.length === 0 && loadEpisodes && (await loadEpisodes(row)) > 0) episodes = await access.getSeriesEpisodes(row.series_id);
  if (episodes.length === 0) return false;
  const progress = await access.getBulkEpisodeProgress(episodes.map((episode) => String(episode.id)));
  const chosen = episodeToPlay(episodes, progress, at ?? {});
  if (!chosen?.direct_url) return false;
  return playEpisode(row, chosen, progress[String(chosen.id)], deps);
}

/**
 * Plays one episode of a series row: where it starts comes from its saved
 * progress (`stored`, an episode_history row or null), the watch history is
 * written, then the request goes to `deps.play`. `deps.extras` may give the
 * shown plot, backdrop and logo. The browser's card play and the details
 * view both come through here.
 */
export async function playEpisode(row, episode, stored, deps) {
  const { access, play, backdrop, episodeLabel = (number) => `Episode ${number}`, extras = {} } = deps;
  const season = Number(episode.season_num) || 0;
  const number = Number(episode.episode_num) || 0;
  const seconds = episodeSeconds(episode);
  const resume = resumeSeconds(stored, seconds);
  const seriesTitle = itemTitle(row);
  const episodeTitle = episode.title || '';
  const poster = row.cover || row.stream_icon || undefined;
  await access.recordVodWatch(row.series_id, 'series', row.source_id, seriesTitle || 'Unknown', poster, season, number, episodeTitle || episodeLabel(number))
    .catch(() => {});
  // The history keeps lengths in seconds, as the player reports them.
  await access.recordEpisodeWatch(String(episode.id), row.series_id, row.source_id, season, number, episodeTitle, resume, seconds)
    .catch(() => {});
  return play({
    url: episode.direct_url,
    title: seriesTitle,
    year: yearOf(row),
    plot: extras.plot || episode.plot || row.plot || undefined,
    type: 'series',
    source_id: row.source_id,
    mediaId: `${row.series_id}_ep_${episode.id}`,
    seriesId: row.series_id,
    seasonNum: season,
    episodeNum: number,
    episodeId: String(episode.id),
    episodeTitle,
    episodeInfo: episodeInfoText(season, number, episodeTitle),
    posterUrl: poster,
    backdropUrl: extras.backdropUrl || (row.backdrop_path && backdrop?.(row.backdrop_path)) || poster,
    logoUrl: extras.logoUrl || undefined,
    tmdbId: tmdbIdOf(row),
    imdbId: row.imdb_id || undefined,
  });
}

