// What a recording card shows and offers, read from one `dvr_recordings` row.
// Texts are answered as keys of the dvr namespace.

const PLAYABLE = new Set(['completed', 'partial', 'recording']);
const CONVERTIBLE = new Set(['completed', 'partial']);
const STATUSES = new Set(['completed', 'recording', 'partial', 'failed']);
const STREAM_TYPES = new Set(['hls', 'direct']);
const RECONNECTS = new Set(['auto', 'aggressive', 'off']);
const STOP_REASONS = new Set(['stream_ended', 'stopped_by_user']);

const PLAY_TITLES = {
  recording: 'recordingsTab.playWhileRecording',
  partial: 'recordingsTab.playPartial',
  completed: 'recordingsTab.playRecording',
};

/** The play button's title key, or null when the recording cannot be played. */
export function playTitleKey(recording) {
  if (!recording.file_path || !PLAYABLE.has(recording.status)) return null;
  return PLAY_TITLES[recording.status];
}

/** Only a finished MPEG-TS capture can be converted, and only once at a time. */
export function canConvert(recording, converting) {
  return (
    /\.ts$/i.test(recording.file_path ?? '') &&
    CONVERTIBLE.has(recording.status) &&
    !converting.has(recording.id)
  );
}

/** The badge: a known status's key, or null to show the status as it is. */
export function statusKey(status) {
  return STATUSES.has(status) ? `recordingsTab.status.${status}` : null;
}

/** The pills of the capture line, as keys; empty when neither value is known. */
export function captureKeys(recording) {
  const keys = [];
  if (STREAM_TYPES.has(recording.stream_type)) keys.push(`recordingsTab.streamType.${recording.stream_type}`);
  if (RECONNECTS.has(recording.reconnect_strategy)) keys.push(`recordingsTab.reconnect.${recording.reconnect_strategy}`);
  return keys;
}

/** The stop reason line's key, or null for reasons that get no line. */
export function stopReasonKey(stopReason) {
  return STOP_REASONS.has(stopReason) ? `recordingsTab.stopReason.${stopReason}` : null;
}

/** How far it has been watched, 0 to 100, or null when unknown. */
export function watchedPercent({ progress_seconds: progress, duration_sec: duration }) {
  if (!progress || !(duration > 0)) return null;
  return Math.min(100, Math.max(0, (progress / duration) * 100));
}

/** When it ended, else when it began; null when neither is known. */
export function recordingTime({ actual_end: end, actual_start: start }) {
  return end || start || null;
}

/** Its length in whole minutes, or null when it has none. */
export function recordingMinutes({ duration_sec: duration }) {
  return duration ? Math.round(duration / 60) : null;
}
