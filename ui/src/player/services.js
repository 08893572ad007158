// The neighbours the playback core calls, each reached where it lives: the
// stream resolver, the recent-channels list, the failover groups, the source
// records, the metadata module, the play-address resolver and the watch
// history (the last three loaded when first needed).
import { addToRecentChannels } from '../epg/index.js';
import { getNextFailoverChannels, getFailoverPrimary } from '../failover/index.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { clearUserSubtitleChoice } from '../platform/subtitleChoice.js';
import { lazyLibraryAccess } from '../library/access/lazy.js';
import { resolvePlaybackUrl } from '../sources/index.js';
import { invoke } from '../shell/core.js';
import { progressSinks } from './progressSinks.js';

const HISTORY_FUNCTIONS = [
  'updateVodWatchProgress', 'recordEpisodeWatch', 'getEpisodeProgress', 'getVodWatchProgress', 'recordVodWatch',
  'updateDvrRecordingProgress',
];

/** The channel's play address now; without one from the resolver the stored address plays as it is. */
export async function resolveChannelUrl(sourceId, url, channel) {
  const answer = await resolvePlaybackUrl(channel ?? url);
  if (typeof answer === 'string' && answer !== '') return { url: answer };
  if (answer?.url) return answer;
  return { url };
}

export const playbackServices = {
  resolvePlayUrl: resolveChannelUrl,
  addToRecentChannels: (channel) => Promise.resolve().then(() => addToRecentChannels(channel)).catch(() => {}),
  getNextFailoverChannels,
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
