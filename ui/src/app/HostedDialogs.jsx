import { LibraryDamageNotice, PlaylistQueueModal, SyncProgressToast, ToastStack } from '../notices/index.js';
import PopoutPanel from '../popout/PopoutPanel.jsx';
import { getPlaylistsStore, usePlaylistQueue, useQueueProgress } from '../vod/index.js';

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

/** The notices in the top layer: toasts, sync progress, the damaged-library notice, the pop-out controller. */
export function HostedNotices({ popout }) {
  return (
    <>
      <ToastStack />
      <SyncProgressToast />
      <LibraryDamageNotice />
      {popout?.isOpen && <PopoutPanel popout={popout} />}
    </>
  );
}
