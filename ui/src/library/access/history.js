// What the user has watched of on-demand content: the recently-watched rows
// (one per movie or series) and the progress of each episode.

import { normalizeRow } from '../conversions.js';
import { dbDebugLog } from '../debugLog.js';

/** Trailer plays carry this source and are never recorded. */
const TRAILER_SOURCE = 'trailer';

const log = (message) => dbDebugLog(message, 'DB');

/** Watched to 90 %, or to 5 s before the end; "marked watched" is 1 of 1. */
export function isCompleted(progressSeconds, totalDuration) {
  const p = Number(progressSeconds) || 0;
  const d = Number(totalDuration) || 0;
  return (d > 0 && p / d >= 0.9) || (d > 0 && p >= d - 5) || (d === 1 && p === 1);
}

/** A report without a duration keeps the one already known. */
const durationToWrite = (given, stored) => (!given && Number(stored) > 0 ? stored : given);

const given = (value) => value !== undefined && value !== null;

function localShowKey(text) {
  return String(text).toLowerCase();
}

const collapsed = (text) => text.replace(/[^a-z0-9]+/g, '_');

export function createHistory(ctx) {
  const { db, unit } = ctx;

  async function recordVodWatch(mediaId, mediaType, sourceId, title, posterUrl, seasonNum, episodeNum, episodeTitle) {
    if (sourceId === TRAILER_SOURCE) return;
    await unit(async (announce) => {
      const [row] = await db.query('SELECT * FROM vod_history WHERE media_id = ? AND media_type = ? LIMIT 1', [
        mediaId,
        mediaType,
      ]);
      const now = ctx.now();
      if (row) {
        const sets = ['watched_at = ?', 'poster_url = ?', 'title = ?'];
        const values = [now, posterUrl ?? null, title ?? row.title];
        for (const [column, value] of [
          ['season_num', seasonNum],
          ['episode_num', episodeNum],
          ['episode_title', episodeTitle],
        ]) {
          if (!given(value)) continue;
          sets.push(`${column} = ?`);
          values.push(value);
        }
        await db.execute(`UPDATE vod_history SET ${sets.join(', ')} WHERE id = ?`, [...values, row.id]);
      } else {
        await db.execute(
          'INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, progress_seconds, ' +
            'total_duration, poster_url, season_num, episode_num, episode_title) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
          [
            mediaId,
            mediaType,
            sourceId,
            title,
            now,
            null,
            null,
            posterUrl ?? null,
            seasonNum ?? null,
            episodeNum ?? null,
            episodeTitle ?? null,
          ],
        );
      }
      announce('vod_history', 'add');
    });
  }

  async function updateVodWatchProgress(mediaId, mediaType, progressSeconds, totalDuration, sourceId, title, posterUrl) {
    // A trailer's position is not the film's.
    if (sourceId === TRAILER_SOURCE) return;
    await unit(async (announce) => {
      const [row] = await db.query(
        'SELECT id, total_duration FROM vod_history WHERE media_id = ? AND media_type = ? LIMIT 1',
        [mediaId, mediaType],
      );
      const duration = durationToWrite(totalDuration, row?.total_duration);
      const now = ctx.now();
      if (row) {
        await db.execute(
          'UPDATE vod_history SET progress_seconds = ?, total_duration = ?, watched_at = ? WHERE media_id = ? AND media_type = ?',
          [progressSeconds, duration, now, mediaId, mediaType],
        );
        announce('vod_history', 'update');
      } else {
        await db.execute(
          'INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, progress_seconds, ' +
            'total_duration, poster_url) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
          [mediaId, mediaType, sourceId || 'unknown', title || 'Unknown', now, progressSeconds, duration, posterUrl ?? null],
        );
        announce('vod_history', 'add');
      }
    });
  }

  async function getVodWatchProgress(mediaId, mediaType) {
    try {
      const [row] = await db.query(
        'SELECT progress_seconds, total_duration FROM vod_history WHERE media_id = ? AND media_type = ?',
        [mediaId, mediaType],
      );
      if (!row) return null;
      return { progress_seconds: row.progress_seconds ?? 0, total_duration: row.total_duration ?? 0 };
    } catch {
      return null;
    }
  }

  async function clearVodWatchHistory(mediaId, mediaType) {
    try {
      await db.execute('DELETE FROM vod_history WHERE media_id = ? AND media_type = ?', [mediaId, mediaType]);
      ctx.notify('vod_history', 'delete');
    } catch (error) {
      log(`clearVodWatchHistory failed: ${error?.message ?? error}`);
    }
  }

  /** Reads `sql` ("... IN (#)") over every chunk of ids into a map; empty on any failure. */
  async function progressMap(sql, ids, keyColumn, toEntry) {
    if (!Array.isArray(ids) || ids.length === 0) return {};
    try {
      const map = {};
      for (const row of await ctx.selectByIds(sql, [...new Set(ids)])) map[row[keyColumn]] = toEntry(row);
      return map;
    } catch {
      return {};
    }
  }

  async function getEpisodeProgress(episodeId) {
    try {
      const rows = await db.query('SELECT * FROM episode_history WHERE episode_id = ?', [episodeId]);
      log(() => `getEpisodeProgress raw result: ${JSON.stringify(rows)}`);
      if (rows.length === 0) return null;
      log(() => `getEpisodeProgress found record: ${JSON.stringify(rows[0])}`);
      return rows[0];
    } catch {
      return null;
    }
  }

  async function getSeriesEpisodeProgress(seriesId) {
    try {
      return await db.query('SELECT * FROM episode_history WHERE series_id = ? ORDER BY season_num, episode_num', [
        seriesId,
      ]);
    } catch {
      return [];
    }
  }

  async function deleteEpisodeHistory(episodeId) {
    try {
      await db.execute('DELETE FROM episode_history WHERE episode_id = ?', [episodeId]);
      ctx.notify('episode_history', 'delete');
    } catch (error) {
      log(`deleteEpisodeHistory failed: ${error?.message ?? error}`);
    }
  }

  async function localEpisodes(seriesId) {
    const wanted = localShowKey(seriesId.slice('local_'.length));
    const { readLocalLibrary, groupLocal, localEntryToStoredEpisode } = ctx.localLibrary;
    const groups = await groupLocal(await readLocalLibrary());
    const show = groups.find((group) => {
      if (group.kind !== 'show') return false;
      const key = localShowKey(group.key);
      return key === wanted || collapsed(key) === collapsed(wanted);
    });
    if (!show) return [];
    const number = (value) => Number(value ?? 1);
    const episodes = [...show.episodes].sort(
      (a, b) => number(a.season) - number(b.season) || number(a.episode) - number(b.episode),
    );
    return episodes.map((entry) => localEntryToStoredEpisode(entry, seriesId, show.head?.title ?? ''));
  }

  async function getSeriesEpisodes(seriesId) {
    try {
      if (typeof seriesId === 'string' && seriesId.startsWith('local_')) return await localEpisodes(seriesId);
      const rows = await db.query('SELECT * FROM vodEpisodes WHERE series_id = ? ORDER BY season_num, episode_num', [
        seriesId,
      ]);
      return rows.map((row) => normalizeRow(row, 'vodEpisodes'));
    } catch {
      return [];
    }
  }

  async function getAdjacentEpisode(seriesId, seasonNum, episodeNum, direction) {
    const episodes = await getSeriesEpisodes(seriesId);
    const at = episodes.findIndex(
      (episode) => Number(episode.season_num) === Number(seasonNum) && Number(episode.episode_num) === Number(episodeNum),
    );
    if (at < 0) return null;
    return episodes[direction === 'next' ? at + 1 : at - 1] ?? null;
  }

  /** Points the series' row at `episode` with that episode's own saved progress. */
  async function pointSeriesAt(seriesId, sourceId, title, posterUrl, episode, progress) {
    await recordVodWatch(
      seriesId,
      'series',
      sourceId,
      title,
      posterUrl,
      episode.season_num,
      episode.episode_num,
      episode.title || `Episode ${episode.episode_num}`,
    );
    await updateVodWatchProgress(
      seriesId,
      'series',
      progress?.progress_seconds ?? 0,
      progress?.total_duration ?? 0,
    );
  }

  async function moveSeriesOn(seriesId, sourceId, seasonNum, episodeNum) {
    const next = await getAdjacentEpisode(seriesId, seasonNum, episodeNum, 'next');
    if (!next) return;
    const progress = await getEpisodeProgress(next.id);
    const [series] = await db.query(
      'SELECT title, poster_url FROM vod_history WHERE media_id = ? AND media_type = ? LIMIT 1',
      [seriesId, 'series'],
    );
    await pointSeriesAt(seriesId, sourceId, series?.title ?? '', series?.poster_url ?? null, next, progress);
  }

  async function recordEpisodeWatch(
    episodeId,
    seriesId,
    sourceId,
    seasonNum,
    episodeNum,
    title,
    progressSeconds,
    totalDuration,
  ) {
    const completed = await unit(async (announce) => {
      const [row] = await db.query(
        'SELECT id, total_duration, completed FROM episode_history WHERE episode_id = ? LIMIT 1',
        [episodeId],
      );
      const now = ctx.now();
      let done;
      if (row) {
        log(`Updating existing episode record: ${episodeId}`);
        const duration = durationToWrite(totalDuration, row.total_duration);
        if (duration !== totalDuration) {
          log(`Preserving existing duration: ${duration} (new value was: ${totalDuration})`);
        }
        done = isCompleted(progressSeconds, duration);
        await db.execute(
          `UPDATE episode_history
             SET watched_at = ?, progress_seconds = ?, total_duration = ?, completed = ?
           WHERE episode_id = ?`,
          [now, progressSeconds, duration, done ? 1 : 0, episodeId],
        );
        log(`recordEpisodeWatch update: ${episodeId} progress=${progressSeconds}/${duration} completed=${done ? 1 : 0}`);
      } else {
        done = isCompleted(progressSeconds, totalDuration);
        log(
          `Creating new episode record: ${episodeId} progress=${progressSeconds}/${totalDuration} completed=${done ? 1 : 0}`,
        );
        await db.execute(
          'INSERT INTO episode_history (episode_id, series_id, source_id, season_num, episode_num, title, ' +
            'watched_at, progress_seconds, total_duration, completed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
          [episodeId, seriesId, sourceId, seasonNum, episodeNum, title ?? null, now, progressSeconds, totalDuration, done ? 1 : 0],
        );
      }
      announce('episode_history', 'update');
      return done;
    });
    log('Episode watch recorded successfully');
    if (completed && seriesId && Number(seasonNum) > 0 && Number(episodeNum) > 0) {
      await moveSeriesOn(seriesId, sourceId, seasonNum, episodeNum).catch((error) =>
        log(`moving the series on failed: ${error?.message ?? error}`),
      );
    }
  }

  async function setVodEpisodeWatchedState(
    seriesId,
    episodeId,
    sourceId,
    seasonNum,
    episodeNum,
    episodeTitle,
    seriesTitle,
    posterUrl,
    watched,
  ) {
    if (watched) {
      await recordEpisodeWatch(episodeId, seriesId, sourceId, seasonNum, episodeNum, episodeTitle, 1, 1);
      const next = await getAdjacentEpisode(seriesId, seasonNum, episodeNum, 'next');
      if (next) {
        await pointSeriesAt(seriesId, sourceId, seriesTitle, posterUrl, next, await getEpisodeProgress(next.id));
      } else {
        const marked = { season_num: seasonNum, episode_num: episodeNum, title: episodeTitle };
        await pointSeriesAt(seriesId, sourceId, seriesTitle, posterUrl, marked, {
          progress_seconds: 1,
          total_duration: 1,
        });
      }
      return;
    }
    await deleteEpisodeHistory(episodeId);
    const rows = await getSeriesEpisodeProgress(seriesId);
    if (rows.length === 0) {
      await clearVodWatchHistory(seriesId, 'series');
      return;
    }
    const latest = rows.reduce((best, row) => (Number(row.watched_at) > Number(best.watched_at) ? row : best));
    await pointSeriesAt(seriesId, sourceId, seriesTitle, posterUrl, latest, latest);
  }

  return {
    recordVodWatch,
    updateVodWatchProgress,
    getVodWatchProgress,

    async getRecentlyWatched(limit = 20) {
      try {
        return await db.query(
          "SELECT * FROM vod_history WHERE source_id != 'trailer' ORDER BY watched_at DESC LIMIT ?",
          [limit],
        );
      } catch {
        return [];
      }
    },

    async getRecentlyWatchedByType(mediaType, limit = 20) {
      try {
        return await db.query(
          "SELECT * FROM vod_history WHERE media_type = ? AND source_id != 'trailer' ORDER BY watched_at DESC LIMIT ?",
          [mediaType, limit],
        );
      } catch {
        return [];
      }
    },

    getBulkMovieProgress(mediaIds) {
      return progressMap(
        "SELECT media_id, progress_seconds, total_duration, watched_at FROM vod_history WHERE media_type = 'movie' AND media_id IN (#)",
        mediaIds,
        'media_id',
        (row) => ({
          progress_seconds: row.progress_seconds ?? 0,
          total_duration: row.total_duration ?? 0,
          watched_at: row.watched_at ?? 0,
        }),
      );
    },

    clearVodWatchHistory,

    removeFromRecentlyWatched(mediaId, mediaType) {
      return unit(async (announce) => {
        await db.execute('DELETE FROM vod_history WHERE media_id = ? AND media_type = ?', [mediaId, mediaType]);
        if (mediaType === 'series') {
          await db.execute('DELETE FROM episode_history WHERE series_id = ?', [mediaId]);
          announce('episode_history', 'delete');
        }
        announce('vod_history', 'delete');
      });
    },

    recordEpisodeWatch,
    getEpisodeProgress,

    async isEpisodeCompleted(episodeId) {
      return Number((await getEpisodeProgress(episodeId))?.completed) === 1;
    },

    getSeriesEpisodeProgress,

    getBulkEpisodeProgress(episodeIds) {
      return progressMap(
        'SELECT episode_id, progress_seconds, total_duration, completed, watched_at FROM episode_history WHERE episode_id IN (#)',
        episodeIds,
        'episode_id',
        (row) => ({
          progress_seconds: row.progress_seconds ?? 0,
          total_duration: row.total_duration ?? 0,
          completed: Number(row.completed) === 1,
          watched_at: row.watched_at ?? 0,
        }),
      );
    },

    async markEpisodeCompleted(episodeId) {
      try {
        await db.execute('UPDATE episode_history SET completed = 1, watched_at = ? WHERE episode_id = ?', [
          ctx.now(),
          episodeId,
        ]);
        ctx.notify('episode_history', 'update');
      } catch (error) {
        log(`markEpisodeCompleted failed: ${error?.message ?? error}`);
      }
    },

    deleteEpisodeHistory,
    getSeriesEpisodes,
    getAdjacentEpisode,
    setVodEpisodeWatchedState,
  };
}
