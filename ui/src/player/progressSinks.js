// Stores beyond the watch history that keep playback progress: the
// downloads list, the Stremio watch history, the Nuvio account and the
// playlist queue. Each registers here when its feature loads; until then the
// player finds nothing stored and saves nothing there.
//
// A sink is the store's state object, or a function answering its current state:
//   downloads       {downloads: [{savePath, watchProgressSeconds, durationSecs}], saveDownloadProgress(url, s, d)}
//   stremioHistory  {getEpisodeProgressFraction(episodeId), history: [{metaId, progressFraction}]}
//   nuvioAccount    {token, activeProfile: {profile_index}, fetchProgress(token, profile, null, limit),
//                    pushProgress(token, profile, entries)}
//   playlistQueue   {activePlaylistId, items, currentIndex, setCurrentItemProgress({progressSeconds,
//                    totalDuration, completed, watchedAt})}

import { fileKey } from '../text/fileName.js';

export const SINK_KINDS = Object.freeze(['downloads', 'stremioHistory', 'nuvioAccount', 'playlistQueue']);
export const NUVIO_PROGRESS_LIMIT = 100;
const QUEUE_COMPLETED_FRACTION = 0.9;

const sinks = new Map();

/** Registers a store as the sink of its kind; answers the removal. */
export function registerProgressSink(kind, sink) {
  if (!SINK_KINDS.includes(kind)) throw new Error(`unknown progress sink: ${kind}`);
  sinks.set(kind, sink);
  return () => {
    if (sinks.get(kind) === sink) sinks.delete(kind);
  };
}

const stateOf = (kind) => {
  const sink = sinks.get(kind);
  return typeof sink === 'function' ? sink() : sink ?? null;
};

/** A download path as compared (the one rule of file paths). */
export const comparablePath = fileKey;

const sameQueueItem = (entry, item) => {
  if (!entry || !item) return false;
  const mediaId = entry.mediaId ?? entry.media_id;
  if (item.type !== 'series') return mediaId != null && mediaId === item.mediaId;
  if (entry.episodeId != null && item.episodeId != null) return String(entry.episodeId) === String(item.episodeId);
  return entry.seriesId != null && String(entry.seriesId) === String(item.seriesId)
    && Number(entry.seasonNum) === Number(item.seasonNum) && Number(entry.episodeNum) === Number(item.episodeNum);
};

export const progressSinks = {
  /** The download saved at this path, or null. */
  findDownload(filePath) {
    const wanted = comparablePath(filePath);
    return (stateOf('downloads')?.downloads ?? []).find((entry) => comparablePath(entry.savePath) === wanted) ?? null;
  },
  async saveDownloadProgress(url, position, duration) {
    await stateOf('downloads')?.saveDownloadProgress?.(url, position, duration);
  },
  /** The Stremio fraction watched of an episode (with an episode id) or a movie; null when none. */
  stremioFraction({ episodeId, metaId }) {
    const history = stateOf('stremioHistory');
    if (!history) return null;
    const fraction = episodeId != null
      ? history.getEpisodeProgressFraction?.(episodeId)
      : (history.history ?? []).find((entry) => entry.metaId === metaId)?.progressFraction;
    return typeof fraction === 'number' ? fraction : null;
  },
  /** The signed-in Nuvio profile, or null. */
  nuvioProfile() {
    const account = stateOf('nuvioAccount');
    if (!account?.token || !account.activeProfile) return null;
    return { token: account.token, profileIndex: account.activeProfile.profile_index };
  },
  async fetchNuvioProgress(profile) {
    const account = stateOf('nuvioAccount');
    return (await account?.fetchProgress?.(profile.token, profile.profileIndex, null, NUVIO_PROGRESS_LIMIT)) ?? [];
  },
  async pushNuvioProgress(profile, entries) {
    await stateOf('nuvioAccount')?.pushProgress?.(profile.token, profile.profileIndex, entries);
  },
  /** The active playlist's current entry learns the progress when it is this item. */
  async savePlaylistQueueProgress(item, position, duration, now) {
    const queue = stateOf('playlistQueue');
    if (!queue?.activePlaylistId || !sameQueueItem(queue.items?.[queue.currentIndex], item)) return;
    await queue.setCurrentItemProgress?.({
      progressSeconds: position, totalDuration: duration, completed: position / duration >= QUEUE_COMPLETED_FRACTION,
      watchedAt: now,
    });
  },
};
