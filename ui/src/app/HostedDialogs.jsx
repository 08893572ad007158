import { appSeams } from './seams.js';
import { LibraryDamageNotice, SyncProgressToast, ToastStack } from '../notices/index.js';

/**
 * The dialogs other features provide over the app root: the advanced search,
 * the controller search and the multiview chooser. Each shows only once provided.
 */
export function HostedDialogs({
  advanced, searchQuery, controllerSearchOpen, onCloseControllerSearch, chooserChannel, multiview, onCloseChooser, playChannel,
}) {
  const { AdvancedSearchDialog, ControllerSearchDialog, MultiviewChooser } = appSeams;
  return (
    <>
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
export function HostedNotices({ watchlist, playChannel, liveGameSidebarOpen, onCloseLiveGameSidebar }) {
  const { WatchlistNotifications, LiveGameSidebar, PopoutController } = appSeams;
  const popout = appSeams.usePopoutState();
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
      {popout?.open && PopoutController && <PopoutController popout={popout} />}
    </>
  );
}
