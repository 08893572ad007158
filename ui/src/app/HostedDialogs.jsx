import {
  LibraryDamageNotice, PlaylistQueueModal, SyncProgressToast, ToastStack, WatchlistNotificationStack,
} from '../notices/index.js';
import { useShallow } from 'zustand/react/shallow';
import PopoutPanel from '../popout/PopoutPanel.jsx';
import { AdvancedSearchDialog } from '../search/index.js';
import { useSettingsStore } from '../settings/store.js';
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

const storedSearch = (state) => ({
  scope: state.advancedSearchScope,
  sourceIds: state.advancedSearchSourceIds,
  categoryIds: state.advancedSearchCategoryIds,
  useForRegular: state.useAdvancedSearchForRegular,
  categorySortOrder: state.categorySortOrder,
});

/**
 * The advanced search dialog of the title bar, starting from the stored
 * choice and the search in force; an accepted search runs through
 * `advanced.search` with the choice under its setting names.
 */
export function AdvancedSearchHost({ advanced }) {
  const { categorySortOrder, ...stored } = useSettingsStore(useShallow(storedSearch));
  const initial = { ...stored, query: advanced.applied?.query ?? '' };
  return (
    <AdvancedSearchDialog
      isOpen={advanced.open}
      initial={initial}
      categorySortOrder={categorySortOrder}
      onClose={() => advanced.setOpen(false)}
      onAccept={(config) => advanced.search(config.query, {
        advancedSearchScope: config.scope,
        advancedSearchSourceIds: config.sourceIds,
        advancedSearchCategoryIds: config.categoryIds,
        useAdvancedSearchForRegular: config.useForRegular,
      })}
    />
  );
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
