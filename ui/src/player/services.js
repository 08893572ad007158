// The neighbours the playback core calls, each reached where it lives: the
// stream resolver and the recent-channels list through the app seams (their
// owners fill them), the failover groups, the source records, the metadata
// module, the play-address resolver and the watch history (the last three
// loaded when first needed).
import { appSeams, isNotAvailable } from '../app/seams.js';
import { getFailoverCandidates, getFailoverPrimary } from '../failover/index.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { clearUserSubtitleChoice } from '../platform/subtitleChoice.js';
import { lazyLibraryAccess } from '../library/access/lazy.js';
import { invoke } from '../shell/core.js';
import { progressSinks } from './progressSinks.js';

const HISTORY_FUNCTIONS = [
  'updateVodWatchProgress', 'recordEpisodeWatch', 'getEpisodeProgress', 'getVodWatchProgress', 'recordVodWatch',
  'updateDvrRecordingProgress',
];

/** Without a resolver the stored address (M3U and plain URLs) plays as it is. */
export async function resolveThroughSeam(sourceId, url, channel) {
  try {
    const answer = await appSeams.resolvePlaybackUrl(channel ?? url);
    if (typeof answer === 'string' && answer !== '') return { url: answer };
    if (answer?.url) return answer;
  } catch (error) {
    if (!isNotAvailable(error)) throw error;
  }
  return { url };
}

export const playbackServices = {
  resolvePlayUrl: resolveThroughSeam,
  addToRecentChannels: (channel) => appSeams.addRecentChannel(channel).catch(() => {}),
  getFailoverCandidates,
  getFailoverPrimary,
  getSource: async (sourceId) => (await window.storage?.getSource?.(sourceId))?.data ?? null,
  captureAndSaveMetadata: async (streamId, sourceId, options) => {
    const { captureAndSaveMetadata } = await import('./channelMetadata.js');
    return captureAndSaveMetadata(streamId, sourceId, options);
  },
  translateBackendError: mapBackendError,
  clearSubtitleChoice: clearUserSubtitleChoice,
  // On-demand items, catch-up programmes and recordings.
  resolveItemUrl: async (sourceId, url, catchup) => {
    const { resolvePlayUrl } = await import('../sources/index.js');
    return resolvePlayUrl(sourceId, url, catchup);
  },
  history: lazyLibraryAccess(HISTORY_FUNCTIONS),
  getDvrRecording: async (id) => {
    const { db } = await import('../library/index.js');
    return db.dvrRecordings.get(id);
  },
  progressSinks,
  invoke,
};
