import i18n from './index.js';

// Native error texts the page knows how to say in the user's language. Prefix
// rules come first, in order; then whole-text rules. Matching is case-sensitive.
export const PREFIX_RULES = [
  { prefixes: ['Conflict:'], key: 'contextMenu.conflictMessage' },
  { prefixes: ['Failed to schedule recording:'], key: 'contextMenu.failedScheduleRecording' },
  { prefixes: ['Failed to start instant recording:'], key: 'dvr:failedToStartRecording' },
  { prefixes: ['Failed to convert recording:'], key: 'dvr:failedToConvertRecording' },
  { prefixes: ['Failed to resolve stream URL:'], key: 'contextMenu.failedResolveStreamUrl' },
  { prefixes: ['Download interrupted by network error:', 'Download interrupted:'], key: 'common:epgDownloadInterrupted' },
  { prefixes: ['Stream parse EPG failed:', 'Stream parse EPG multi failed:'], key: 'common:epgParseFailed' },
  { prefixes: ['mpv process (pid='], key: 'player:mpvDiedStartup' },
  { prefixes: ['Failed to launch media receiver:'], key: 'cast:failedToLaunchReceiver' },
  {
    prefixes: ['Reconnect receiver channel failed:', 'Reconnect heartbeat failed:', 'Reconnect to '],
    key: 'cast:failedToConnect',
  },
];

export const EXACT_RULES = {
  'Authentication failed': 'common:authenticationFailed',
  'Proxy is not enabled or proxy server field is empty': 'settings:proxy.notEnabled',
  'Download not found or already finished': 'common:downloadNotFoundOrFinished',
  'Recording not found': 'common:recordingNotFound',
  'Interrupted by app restart': 'common:interruptedRestart',
  'No media session': 'player:noMediaSession',
  'Max retries exceeded for database operation': 'common:epgMaxRetriesExceeded',
  'Main window not found': 'player:mainWindowNotFound',
  'IPC not connected': 'player:mpvNotConnected',
  Timeout: 'player:mpvTimeout',
  'Channel closed': 'player:mpvChannelClosed',
};

/** The translation key for a native error text, or null when it has none. */
export function backendErrorKey(text) {
  for (const rule of PREFIX_RULES) {
    if (rule.prefixes.some((prefix) => text.startsWith(prefix))) return rule.key;
  }
  return Object.hasOwn(EXACT_RULES, text) ? EXACT_RULES[text] : null;
}

/**
 * A native command's error text as the user should read it: translated when it
 * is a known text, else unchanged. Empty or missing input gives an empty text.
 */
export function mapBackendError(text) {
  if (text === undefined || text === null || text === '') return '';
  const message = typeof text === 'string' ? text : String(text?.message ?? text);
  const key = backendErrorKey(message);
  return key ? i18n.t(key) : message;
}

export default mapBackendError;
