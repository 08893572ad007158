import {
  LibraryDamageNotice, PlaylistQueueModal, SyncProgressToast, ToastStack, WatchlistNotificationStack,
} from '../notices/index.js';
import PopoutPanel from '../popout/PopoutPanel.jsx';
import { getPlaylistsStore, usePlaylistQueue, useQueueProgress } from '../vod/index.js';

/**
 * The watchlist toasts' switch: plays the library channel of the record's
 * `channelId`; a channel gone from the library leaves only the toast's closing.
 */
export function watchlistSwitch(lookupChannel, play) {
  return async (notification) => {
    const channel = await Promise.resolve(lookupChannel(notification.channelId)).catch(() => null);
    if (channel) await play(channel);
  };
}

/** The playback queue's panel; a picked entry closes it and plays. */
export function QueueDialog({ open, onClose, onPlayItem }) {
  const queue = usePlaylistQueue();
  const progress = useQueueProgress();
  return (
    <PlaylistQueueModal
      isOpen={open && Boolean(queue.activePlaylistId)}
      queue={queue}
      playlists={getPlaylistsStore()}
      progress={progress}
      onClose={onClose}
      onPlayItem={(index) => {
        onClose();
        onPlayItem(index);
      }}
    />
  );
}

/** The notices in the top layer: toasts, the watchlist toasts (`watchlist`: the monitor's list, switch and dismiss), sync progress, the damaged-library notice, the pop-out controller. */
export function HostedNotices({ popout, watchlist }) {
  return (
    <>
      <ToastStack />
      {watchlist && (
        <WatchlistNotificationStack
          notifications={watchlist.notifications}
          onSwitch={watchlist.onSwitch}
          onDismiss={watchlist.onDismiss}
        />
      )}
      <SyncProgressToast />
      <LibraryDamageNotice />
      {popout?.isOpen && <PopoutPanel popout={popout} />}
    </>
  );
}
