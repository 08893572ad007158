// What the user watched: the recently watched movies and series with their
// progress, the episode a series stands at, and the durations episodes carry.
import { normalizeRow } from '../../library/index.js';

export const RECENT_LIMIT = 20;
const DONE_SHARE = 0.9;
const placeholders = (count) => new Array(count).fill('?').join(', ');
const lower = (value) => String(value ?? '').toLowerCase();
const isLocalId = (id) => String(id ?? '').startsWith('local_');

/** An episode's length in seconds: its minutes, else its info's seconds or "HH:MM:SS" / minutes text; 0 when none. */
export function episodeSeconds(episode) {
  const minutes = Number(episode?.duration);
  if (Number.isFinite(minutes) && minutes > 0) return Math.round(minutes * 60);
  let info = episode?.info;
  if (typeof info === 'string') {
    try {
      info = JSON.parse(info);
    } catch {
      info = null;
    }
  }
  const secs = Number(info?.duration_secs);
  if (Number.isFinite(secs) && secs > 0) return Math.round(secs);
  const text = String(info?.duration ?? '').trim();
  const clock = /^(\d+):(\d{1,2})(?::(\d{1,2}))?$/.exec(text);
  if (clock) {
    const [h, m, s] = clock[3] === undefined ? [0, clock[1], clock[2]] : [clock[1], clock[2], clock[3]];
    return Number(h) * 3600 + Number(m) * 60 + Number(s);
  }
  const asMinutes = Number.parseInt(text, 10);
  return Number.isFinite(asMinutes) && asMinutes > 0 ? asMinutes * 60 : 0;
}

const bySeasonAndEpisode = (a, b) => (Number(a.season_num) - Number(b.season_num)) || (Number(a.episode_num) - Number(b.episode_num));

/** Whether an episode's history row counts as watched: its flag, or 90 % of its length. */
export function episodeDone(row, episode) {
  if (!row) return false;
  if (Number(row.completed) === 1 || row.completed === true) return true;
  const total = Number(row.total_duration) || episodeSeconds(episode);
  return total > 0 && (Number(row.progress_seconds) || 0) / total >= DONE_SHARE;
}

/**
 * The episode a series stands at: the one its history names (season and
 * episode above 0), else the first one not watched, else the last one,
 * finished. `progress` maps episode id -> its history row. Answers
 * { episode, finished } or null for a series without episodes.
 */
export function currentEpisode(episodes, history, progress) {
  const sorted = [...(episodes ?? [])].sort(bySeasonAndEpisode);
  if (sorted.length === 0) return null;
  const season = Number(history?.season_num);
  const number = Number(history?.episode_num);
  if (season > 0 && number > 0) {
    const named = sorted.find((episode) => Number(episode.season_num) === season && Number(episode.episode_num) === number);
    if (named) return { episode: named, finished: false };
  }
  const open = sorted.find((episode) => !episodeDone(progress.get(String(episode.id)), episode));
  if (open) return { episode: open, finished: false };
  return { episode: sorted[sorted.length - 1], finished: true };
}

const percentOf = (progress, total) => (total > 0 ? Math.min(100, Math.round((progress / total) * 100)) : 0);

async function rowsByIds(db, table, key, ids) {
  if (ids.length === 0) return [];
  return db.query(`SELECT * FROM ${table} WHERE ${key} IN (${placeholders(ids.length)})`, ids);
}

const enabledRow = (row, enabledSources) => !enabledSources || enabledSources.has(String(row.source_id));

/**
 * The recently watched movies as cards: the library rows of the newest
 * history rows, of enabled sources, with `_percent`. Local items come with
 * the local library.
 */
export async function loadRecentMovies({ db, access, enabledSources }) {
  const history = (await access.getRecentlyWatchedByType('movie', RECENT_LIMIT)).filter((row) => !isLocalId(row.media_id));
  const rows = await rowsByIds(db, 'vodMovies', 'stream_id', history.map((row) => String(row.media_id)));
  const byId = new Map(rows.map((row) => [String(row.stream_id), row]));
  return history.flatMap((entry) => {
    const row = byId.get(String(entry.media_id));
    if (!row || !enabledRow(row, enabledSources)) return [];
    const total = Number(entry.total_duration) || 0;
    return [{ ...normalizeRow(row, 'vodMovies'), _percent: percentOf(Number(entry.progress_seconds) || 0, total), _watchedAt: entry.watched_at }];
  });
}

/** The recently watched series as cards, each at its current episode with that episode's progress. */
export async function loadRecentSeries({ db, access, enabledSources }) {
  const history = (await access.getRecentlyWatchedByType('series', RECENT_LIMIT)).filter((row) => !isLocalId(row.media_id));
  const ids = history.map((row) => String(row.media_id));
  const series = await rowsByIds(db, 'vodSeries', 'series_id', ids);
  const byId = new Map(series.map((row) => [String(row.series_id), row]));
  const episodes = await rowsByIds(db, 'vodEpisodes', 'series_id', ids);
  const lowered = ids.map(lower);
  const watched = lowered.length === 0 ? [] : await db.query(
    `SELECT * FROM episode_history WHERE lower(series_id) IN (${placeholders(lowered.length)})`, lowered,
  );
  return history.flatMap((entry) => {
    const row = byId.get(String(entry.media_id));
    if (!row || !enabledRow(row, enabledSources)) return [];
    const own = episodes.filter((episode) => String(episode.series_id) === String(row.series_id));
    const progress = new Map(watched.filter((item) => lower(item.series_id) === lower(row.series_id))
      .map((item) => [String(item.episode_id), item]));
    const card = { ...normalizeRow(row, 'vodSeries'), _watchedAt: entry.watched_at, _percent: 0 };
    const at = currentEpisode(own, entry, progress);
    if (!at) return [card];
    const stored = progress.get(String(at.episode.id));
    const total = Number(stored?.total_duration) || episodeSeconds(at.episode);
    const seconds = at.finished ? total : Number(stored?.progress_seconds) || 0;
    return [{
      ...card,
      _percent: percentOf(seconds, total),
      _episode: { season: Number(at.episode.season_num), episode: Number(at.episode.episode_num) },
    }];
  });
}

/** The newest watch time per media id of a type, for the "Last Watched" sort. */
export async function loadLastWatched(db, type) {
  try {
    const rows = await db.query(
      'SELECT media_id, MAX(watched_at) AS at FROM vod_history WHERE media_type = ? GROUP BY media_id', [type],
    );
    return new Map(rows.map((row) => [String(row.media_id), Number(row.at) || 0]));
  } catch {
    return new Map();
  }
}

/** A change mark of a history table: its row count and newest watch time. */
export async function historyMark(db, table, type = null) {
  const where = type ? ' WHERE media_type = ?' : '';
  const [row] = await db.query(`SELECT COUNT(*) AS n, MAX(watched_at) AS at FROM ${table}${where}`, type ? [type] : []);
  return `${row?.n ?? 0}:${row?.at ?? 0}`;
}
