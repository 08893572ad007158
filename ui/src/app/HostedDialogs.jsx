import { appSeams } from './seams.js';
import { LibraryDamageNotice, PlaylistQueueModal, SyncProgressToast, ToastStack } from '../notices/index.js';

/**
 * The dialogs other features provide over the app root: the advanced search,
 * the controller search, the multiview chooser, the track dialogs and the
 * playlist queue. Each shows only once provided.
 */
export function HostedDialogs({
  advanced, searchQuery, controllerSearchOpen, onCloseControllerSearch, chooserChannel, multiview, onCloseChooser, playChannel,
  queueOpen, onCloseQueue, onPlayQueueItem, trackDialog, onCloseTrackDialog,
}) {
  const { AdvancedSearchDialog, ControllerSearchDialog, MultiviewChooser, TrackDialog } = appSeams;
  return (
    <>
      {trackDialog && TrackDialog && <TrackDialog kind={trackDialog} onClose={onCloseTrackDialog} />}
      <PlaylistQueueModal
        isOpen={queueOpen}
        onClose={onCloseQueue}
        onPlayItem={(index) => {
          onCloseQueue();
          onPlayQueueItem(index);
        }}
      />
      {advanced.open && AdvancedSearchDialog && (
        <AdvancedSearchDialog initialQuery={searchQuery} onSearch={advanced.search} onClose={() => advanced.setOpen(false)} />
      )}
      {controllerSearchOpen && ControllerSearchDialog && <ControllerSearchDialog onClose={onCloseControllerSearch} />}
      {chooserChannel && MultiviewChooser && (
        <MultiviewChooser
          channel={chooserChannel}
          layout={multiview.layout}
          onPlayMain={() => {
            onCloseChooser();
            playChannel(chooserChannel);
          }}
          onSendToSlot={(slot) => {
            onCloseChooser();
            multiview.sendToSlot(slot, chooserChannel.name, chooserChannel.direct_url, chooserChannel.source_id);
          }}
          onClose={onCloseChooser}
        />
      )}
    </>
  );
}

/**
 * The notices in the top layer: watchlist notifications, the live-game sidebar, toasts, sync progress, the
 * damaged-library notice, the pop-out controller.
 */
export function HostedNotices({ watchlist, playChannel, liveGameSidebarOpen, onCloseLiveGameSidebar, popout }) {
  const { WatchlistNotifications, LiveGameSidebar, PopoutController } = appSeams;
  return (
    <>
      {WatchlistNotifications && (
        <WatchlistNotifications
          notifications={watchlist.watchlistNotifications}
          onSwitch={(notification) => watchlist.handleWatchlistSwitch(notification, playChannel)}
          onDismiss={watchlist.handleWatchlistDismiss}
        />
      )}
      {liveGameSidebarOpen && LiveGameSidebar && <LiveGameSidebar onClose={onCloseLiveGameSidebar} />}
      <ToastStack />
      <SyncProgressToast />
      <LibraryDamageNotice />
      {popout?.isOpen && PopoutController && <PopoutController popout={popout} />}
    </>
  );
}
