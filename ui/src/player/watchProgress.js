// Where an on-demand item resumes and how its watch progress is saved.
import { isYouTubeUrl } from './streamUrls.js';

const EPISODE_MARK = '_ep_';
const MIN_RESUME_SECONDS = 10;
const MIN_RESUME_SHARE = 0.01;
const MAX_RESUME_SHARE = 0.95;
const MIN_SYNCED_FRACTION = 0.02;

/** The item's progress key: its media id, else source and address; null when it has neither. */
export function progressKey(item) {
  if (item?.mediaId !== undefined && item.mediaId !== null && item.mediaId !== '') return String(item.mediaId);
  if (item?.source_id && item.url) return `${item.source_id}_${item.url}`;
  return null;
}

/** An episode key ("<series>_ep_<episode>") split in two; null for any other key. */
export function splitEpisodeKey(key) {
  const parts = String(key ?? '').split(EPISODE_MARK);
  return parts.length === 2 ? { seriesId: parts[0], episodeId: parts[1] } : null;
}

/** A stored position resumes when past 10 s or 1 %, and not within the last 5 % (an unknown length resumes). */
export function shouldResume(position, total) {
  const p = Number(position) || 0;
  const t = Number(total) || 0;
  return (p >= MIN_RESUME_SECONDS || p / t > MIN_RESUME_SHARE) && (t === 0 || p / t < MAX_RESUME_SHARE);
}

/** Recordings need a known length; a download without one resumes whatever it stored. */
export function shouldResumeFile(position, total, { isDownload = false } = {}) {
  const p = Number(position) || 0;
  const t = Number(total) || 0;
  if (isDownload && t <= 0) return p > 0;
  return (p >= MIN_RESUME_SECONDS || p / t > MIN_RESUME_SHARE) && p / t < MAX_RESUME_SHARE;
}

export const isRecordingItem = (item) => item?.type === 'recording';
export const isTrailerItem = (item) => item?.source_id === 'trailer' || isYouTubeUrl(item?.url);
export const isJellyfinItem = (item) => item?.source_id === 'jellyfin';
export const isSyncedFraction = (fraction) => fraction > MIN_SYNCED_FRACTION && fraction < MAX_RESUME_SHARE;

/** The Nuvio account's key of an item: series, season and episode for an episode, else the media id. */
export function nuvioProgressKey(item) {
  const contentId = item.type === 'series' ? item.seriesId : item.mediaId;
  if (item.type === 'series' && item.seasonNum != null && item.episodeNum != null) {
    return `${contentId}_s${item.seasonNum}e${item.episodeNum}`;
  }
  return item.mediaId ?? contentId;
}

/** The entry the Nuvio account stores for an item at a position (seconds). */
export function nuvioProgressEntry(item, position, duration, now) {
  const series = item.type === 'series';
  const contentId = series ? item.seriesId : item.mediaId;
  return {
    content_id: contentId,
    content_type: series ? 'series' : 'movie',
    video_id: item.episodeId ?? item.mediaId ?? contentId,
    season: series ? item.seasonNum ?? null : null,
    episode: series ? item.episodeNum ?? null : null,
    position: Math.round(Number(position) * 1000),
    duration: Math.round(Number(duration) * 1000),
    last_watched: now,
    progress_key: nuvioProgressKey(item),
  };
}

/** The stored Nuvio entry of an item among the account's entries, or null. */
export function findNuvioEntry(entries, item) {
  const key = item.type === 'series' ? `${item.seriesId}_s${item.seasonNum}e${item.episodeNum}` : item.mediaId;
  return (entries ?? []).find((entry) => entry.progress_key === key
    || (item.seriesId != null && entry.content_id === item.seriesId && entry.video_id === item.episodeId)) ?? null;
}

/**
 * Saves the item's progress into the watch history (an episode into its
 * series row and its own row). `history` holds the library functions.
 */
export async function saveHistoryProgress(item, position, duration, history) {
  const key = progressKey(item);
  if (!key || !(position > 0)) return;
  const seconds = Math.floor(position);
  const total = Math.floor(duration);
  const episode = splitEpisodeKey(key);
  if (episode) {
    await Promise.all([
      history.updateVodWatchProgress(episode.seriesId, 'series', seconds, total, item.source_id ?? '', item.title ?? '', item.posterUrl),
      history.recordEpisodeWatch(episode.episodeId, episode.seriesId, item.source_id, item.seasonNum || 0, item.episodeNum || 0,
        item.episodeInfo, seconds, total),
    ]);
    return;
  }
  await history.updateVodWatchProgress(key, item.type, seconds, total, item.source_id ?? '', item.title ?? '', item.posterUrl);
}
