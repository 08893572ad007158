// The downloads feature's door: what other features and the app root may use.
import { useDownloadsStore } from './liveStore.js';

export { useDownloadsStore, listenDownloadEvents, DOWNLOAD_EVENT } from './liveStore.js';
export { DOWNLOADS_STORAGE_KEY, DOWNLOAD_COMMANDS } from './store.js';
export { default as StalkerSubtitlePrompt } from './StalkerSubtitlePrompt.jsx';
export { default as DownloadIndicator } from './DownloadIndicator.jsx';

/**
 * Starts (or queues) a download: title, url, userAgent, durationSecs,
 * preResolvedSavePath, poster, sourceId, directUrl, extractSubtitles, category.
 */
export const startDownload = (...args) => useDownloadsStore.getState().startDownload(...args);

/** The state the player reads and writes a downloaded file's watch progress through. */
export const downloadsProgressSink = () => useDownloadsStore.getState();
