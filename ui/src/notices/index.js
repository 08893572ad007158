// The page's notices: the toast stack, the sync notice, the failed-sync
// notice, the damaged-library notice and the playback queue panel.
export { default as ToastStack, ToastItem } from './ToastStack.jsx';
export { default as SyncProgressToast, syncStatusText, syncPercent } from './SyncProgressToast.jsx';
export { default as LibraryDamageNotice } from './LibraryDamageNotice.jsx';
export { default as PlaylistQueueModal } from './PlaylistQueueModal.jsx';
export { default as PlaylistQueueItem } from './PlaylistQueueItem.jsx';
export { notifyAutoSyncFailures, collectAutoSyncFailures, autoSyncFailureMessage } from './autoSyncFailures.js';
export { formatResumeTime } from './formatResumeTime.js';
export { default as WatchlistNotificationStack, WatchlistNotificationToast } from './WatchlistNotificationToast.jsx';
