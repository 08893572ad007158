// What the playlist views and the app root do with one playlist item: tell
// whether it is what plays, keep its progress, decide whether it shows, turn
// it into the player's request and record its start in the watch history.

export const COMPLETED_SHARE = 0.9;
// An episode this far through counts as finished when it starts again: it plays from the start.
const STARTED_OVER_SHARE = 0.95;
const RESUME_AFTER_SECONDS = 10;

const isEpisode = (item) => item?.itemType === 'episode';
const same = (a, b) => a !== undefined && a !== null && b !== undefined && b !== null && String(a) === String(b);

/** Whether the request that plays is this queue item. */
export function isSameQueueItem(playing, item) {
  if (!playing || !item) return false;
  if (!isEpisode(item)) return playing.mediaId !== undefined && playing.mediaId !== null && playing.mediaId !== ''
    && String(playing.mediaId) === String(item.mediaId);
  if (same(playing.episodeId, item.mediaId)) return true;
  return same(playing.seriesId, item.seriesId) && same(playing.seasonNum, item.seasonNum) && same(playing.episodeNum, item.episodeNum);
}

/** The queue's current item, when a playlist plays. */
export function currentQueueItem(queue) {
  if (!queue?.activePlaylistId || !(queue.currentIndex >= 0)) return null;
  return queue.items?.[queue.currentIndex] ?? null;
}

/**
 * Stores how far the queue's current item got, when `playing` is that item
 * and both numbers are known. `queue` and `progress` are the stores' states.
 */
export function recordQueueProgress(playing, position, duration, { queue, progress, now = Date.now() }) {
  if (!(Number(position) > 0) || !(Number(duration) > 0)) return false;
  const item = currentQueueItem(queue);
  if (!item || !isSameQueueItem(playing, item)) return false;
  progress.setProgress(item.id, {
    progressSeconds: Math.floor(position),
    totalDuration: Math.floor(duration),
    completed: position / duration >= COMPLETED_SHARE,
    watchedAt: now,
  });
  return true;
}

const share = (seconds, total) => (total > 0 ? seconds / total : 0);

function record(seconds, total, completed, watchedAt) {
  const progressSeconds = Number(seconds) || 0;
  const totalDuration = Number(total) || 0;
  return {
    progressSeconds,
    totalDuration,
    completed: Boolean(completed) || share(progressSeconds, totalDuration) >= COMPLETED_SHARE,
    percent: totalDuration > 0 ? Math.min(100, (progressSeconds / totalDuration) * 100) : 0,
    watchedAt: Number(watchedAt) || 0,
  };
}

/**
 * Item id -> {progressSeconds, totalDuration, completed, percent, watchedAt}:
 * episodes from their episode history, movies from the watch history, the
 * rest from the playlist progress store (`byItemId`).
 */
export function mergePlaylistProgress(items, episodeRows = {}, movieRows = {}, byItemId = {}) {
  const merged = {};
  for (const item of items ?? []) {
    const row = isEpisode(item) ? episodeRows?.[item.mediaId] : movieRows?.[item.mediaId];
    if (row) {
      merged[item.id] = record(row.progress_seconds, row.total_duration, isEpisode(item) && row.completed, row.watched_at);
      continue;
    }
    const stored = byItemId?.[item.id];
    if (stored) merged[item.id] = record(stored.progressSeconds, stored.totalDuration, stored.completed, stored.watchedAt);
  }
  return merged;
}

const watchedAtOf = (progress, item) => Number(progress?.[item.id]?.watchedAt) || 0;

/** The item watched last, or null. */
export function lastWatchedPlaylistItem(items, progress) {
  let best = null;
  for (const item of items ?? []) {
    if (watchedAtOf(progress, item) > 0 && (!best || watchedAtOf(progress, item) > watchedAtOf(progress, best))) best = item;
  }
  return best;
}

/** Playlists by their newest watched item, newest first; never-watched ones after, in list order. */
export function sortPlaylistsByLastWatched(playlists, progress) {
  const newest = (playlist) => Math.max(0, ...(playlist.items ?? []).map((item) => watchedAtOf(progress, item)));
  return (playlists ?? [])
    .map((playlist, index) => ({ playlist, index, at: newest(playlist) }))
    .sort((a, b) => b.at - a.at || a.index - b.index)
    .map((entry) => entry.playlist);
}

const lower = (text) => String(text ?? '').toLowerCase();

/** The local library entry a local item stands for, or null. */
export function findLocalEntry(item, entries) {
  if (!Array.isArray(entries)) return null;
  if (isEpisode(item)) {
    return entries.find((entry) => same(entry.id, item.mediaId) || (item.directUrl && entry.path === item.directUrl)) ?? null;
  }
  const mediaId = lower(item.mediaId);
  const path = lower(item.directUrl);
  return entries.find((entry) => entry.type === 'movie'
    && (lower(`local_${entry.id}`) === mediaId || (path !== '' && lower(entry.path) === path))) ?? null;
}

const hasId = (ids, id) => (ids instanceof Set ? ids.has(id) : ids.includes(id));

/**
 * Whether the playlist views leave the item out: a local file known to be
 * missing, or an item of a source that is not enabled. `enabledSourceIds`
 * (a Set or an array) and `localEntries` are null while unknown.
 */
export function isPlaylistItemHidden(item, enabledSourceIds, localEntries) {
  if (!item) return true;
  if (item.sourceId === 'local') return Boolean(item.unavailable) || Boolean(findLocalEntry(item, localEntries)?.unavailable);
  if (!enabledSourceIds || !item.sourceId) return false;
  return !hasId(enabledSourceIds, item.sourceId);
}

const episodeInfo = (item) => {
  const text = `S${item.seasonNum || 0} E${item.episodeNum || 0}`;
  return item.episodeTitle ? `${text} · ${item.episodeTitle}` : text;
};

/** The player's request for a playlist item. */
export function playlistItemToPlayRequest(item) {
  const episode = isEpisode(item);
  const request = {
    url: item.directUrl || '',
    title: item.title,
    type: episode ? 'series' : 'movie',
    source_id: item.sourceId,
    mediaId: episode && item.seriesId ? `${item.seriesId}_ep_${item.mediaId}` : item.mediaId,
    backdropUrl: item.backdropUrl,
    posterUrl: item.poster,
  };
  if (episode) {
    Object.assign(request, {
      seriesId: item.seriesId, seasonNum: item.seasonNum, episodeNum: item.episodeNum, episodeId: item.mediaId,
      episodeInfo: episodeInfo(item),
    });
  }
  return request;
}

/**
 * Records the start of a playlist item in the watch history. Positions and
 * lengths given to the episode history are seconds: an episode's length in
 * the library is minutes, and a count of minutes taken for seconds makes a
 * short resume look like the end of the episode.
 * `history`: recordVodWatch, getEpisodeProgress, recordEpisodeWatch;
 * `episodeLabel(number)`: the title of an episode that has none.
 */
export async function markPlaylistItemStarted(item, { history, episodeLabel = (number) => `Episode ${number}` }) {
  if (!item) return;
  if (!isEpisode(item)) {
    await history.recordVodWatch(item.mediaId, 'movie', item.sourceId || '', item.title, item.poster);
    return;
  }
  if (!item.seriesId) return;
  const saved = await history.getEpisodeProgress(item.mediaId);
  const progress = Number(saved?.progress_seconds) || 0;
  // The stored length, else the item's own (seconds, from the episode's minutes).
  const total = Number(saved?.total_duration) || Number(item.duration) || 0;
  const finished = Number(saved?.completed) === 1 || share(progress, total) >= STARTED_OVER_SHARE;
  const resumes = Boolean(saved) && !finished && progress > RESUME_AFTER_SECONDS && total > 0;
  const season = item.seasonNum || 0;
  const number = item.episodeNum || 0;
  await history.recordVodWatch(
    item.seriesId, 'series', item.sourceId, item.seriesTitle || item.title, item.poster, item.seasonNum, item.episodeNum,
    item.episodeTitle || episodeLabel(number),
  );
  await history.recordEpisodeWatch(
    item.mediaId, item.seriesId, item.sourceId, season, number, item.episodeTitle || '',
    resumes ? progress : 0, resumes ? total : 0,
  );
}
