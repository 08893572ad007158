// The VOD playlist queue as the app root drives it: what follows an item
// that ended, the queue panel's jumps and the control bar's previous and
// next; `play(request)` plays a request in the VOD player mode.
import { lazyLibraryAccess } from '../../library/access/lazy.js';
import {
  currentQueueItem, getPlaylistQueue, getPlaylistsStore, isSameQueueItem, markPlaylistItemStarted, playlistFlag,
  playlistItemToPlayRequest, recordQueueProgress,
} from '../../vod/index.js';

const library = lazyLibraryAccess(['recordEpisodeWatch']);
const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);
const VOD_QUEUE = {
  currentQueueItem, getPlaylistQueue, getPlaylistsStore, isSameQueueItem, markPlaylistItemStarted, playlistFlag,
  playlistItemToPlayRequest, recordQueueProgress,
};

/** The bar's view of the queue: the current entry carries the playing address while it is what plays. */
export function queueForBar(queue, vodInfo, isSame = isSameQueueItem) {
  if (!queue?.activePlaylistId) return null;
  const current = queue.items?.[queue.currentIndex];
  const playing = Boolean(current && vodInfo?.url && isSame(vodInfo, current));
  return {
    activePlaylistId: queue.activePlaylistId,
    currentIndex: queue.currentIndex,
    items: (queue.items ?? []).map((item, index) => ({
      ...item, url: index === queue.currentIndex ? (playing ? vodInfo.url : null) : item.directUrl ?? null,
    })),
  };
}

/**
 * deps: `play(request)`, `toast(text)`, `t`; tests replace `vod` (the VOD
 * door's queue functions) and `recordEpisodeWatch` (the episode history's).
 */
export function createQueueDriver({
  play, toast = () => {}, t = (key) => key, vod = VOD_QUEUE, recordEpisodeWatch = library.recordEpisodeWatch,
}) {
  async function start(item) {
    if (!item?.directUrl) return false;
    await quietly(() => vod.markPlaylistItemStarted(item));
    return play(vod.playlistItemToPlayRequest(item));
  }

  // An episode that ended is watched to its end, with its real length.
  const markEpisodeWatched = (request, seconds) => quietly(() => request.episodeId != null && seconds > 0 && recordEpisodeWatch(
    String(request.episodeId), request.seriesId, request.source_id, request.seasonNum || 0, request.episodeNum || 0,
    request.episodeTitle, seconds, seconds,
  ));

  /**
   * After `request` ended by itself: answers true when it was the queue's
   * current item and the queue took over (removing it, moving on, playing
   * the next). A queue whose current item is something else is stopped.
   */
  async function itemEnded(request, position, duration) {
    const queue = vod.getPlaylistQueue();
    const current = vod.currentQueueItem(queue);
    if (!current) return false;
    if (!vod.isSameQueueItem(request, current)) {
      queue.stopPlayback();
      return false;
    }
    const total = Number(duration) || 0;
    vod.recordQueueProgress(request, Number(position) > 1 ? Number(position) : total, total);
    if (current.itemType === 'episode') await markEpisodeWatched(request, Math.round(total));
    const playlistId = queue.activePlaylistId;
    const playlists = vod.getPlaylistsStore();
    const playlist = playlists.playlists.find((entry) => entry.id === playlistId);
    const autoplay = vod.playlistFlag(playlist, 'autoplayNext', true);
    let next = null;
    if (vod.playlistFlag(playlist, 'removeAfterWatching', false)) {
      playlists.removeItemFromPlaylist(playlistId, current.id);
      toast(t('player:removedFromPlaylist', { title: current.title ?? request.title ?? '' }));
      next = vod.getPlaylistQueue().removeCurrentAndAdvance(autoplay);
    } else if (autoplay) {
      next = vod.getPlaylistQueue().advanceToNext();
    }
    if (next) await start(next);
    return true;
  }

  /** The panel's pick: it becomes the current entry and plays. */
  async function playQueueItem(index) {
    const queue = vod.getPlaylistQueue();
    const item = queue.items[index];
    if (!item?.directUrl) return false;
    queue.setCurrentIndex(index);
    return start(item);
  }

  /** The bar's previous (-1) and next (1). */
  async function step(by) {
    const queue = vod.getPlaylistQueue();
    const item = by > 0 ? queue.advanceToNext() : queue.previousItem();
    return item ? start(item) : false;
  }

  return { itemEnded, playQueueItem, step };
}
