// What a running recording's card shows of its progress.
import { formatElapsed, formatSpan } from '../formats.js';

// Addresses of past programmes on providers' archive (catch-up) servers.
const PAST_CONTENT_MARKERS = ['timeshift', 'catchup', 'replay', 'start=', 'utc='];

const known = (value) => value !== null && value !== undefined && Number.isFinite(Number(value));

/**
 * Whether a running schedule fetches past content rather than recording live:
 * its end has already come, or its address points at a provider's archive.
 */
export function isPastContentDownload(schedule, nowSeconds) {
  const end = Number(schedule?.scheduled_end) || 0;
  if (end !== 0 && end <= nowSeconds) return true;
  const url = String(schedule?.stream_url ?? '');
  return PAST_CONTENT_MARKERS.some((marker) => url.includes(marker));
}

/** "Until stopped" (as given) without an end, else start to end as "1h 5m". */
export function durationText(schedule, untilStopped) {
  const end = Number(schedule?.scheduled_end) || 0;
  return end === 0 ? untilStopped : formatSpan(schedule.scheduled_start, end);
}

// Seconds done: a download counts what it has fetched when the recorder knows it.
const secondsDone = (active, download) => Number(download && known(active?.progress_seconds)
  ? active.progress_seconds : active?.elapsed_seconds) || 0;

/**
 * Percent done, 0 to 100. Without a scheduled duration (a recording that runs
 * until stopped) there is nothing to measure against, and the bar stays empty.
 */
export function progressPercent(active, download) {
  const total = Number(active?.scheduled_duration);
  if (!(total > 0)) return 0;
  return Math.min(100, Math.max(0, (secondsDone(active, download) / total) * 100));
}

/** "12:05 / 1h 0m", and for a download also the rounded percent: "12:05 / 1h 0m (20%)". */
export function progressTimeText(schedule, active, download, untilStopped) {
  const done = formatElapsed(Math.floor(secondsDone(active, download)));
  const total = durationText(schedule, untilStopped);
  return download ? `${done} / ${total} (${Math.round(progressPercent(active, true))}%)` : `${done} / ${total}`;
}

/** What the host plays for a running recording: its growing file, described as a recording row would be. */
export function playRecordOf(schedule, active) {
  return {
    id: active.recording_id,
    file_path: active.file_path,
    filename: '',
    channel_name: schedule.channel_name,
    program_title: schedule.program_title,
    status: 'recording',
    auto_delete_policy: 'space_needed',
    created_at: schedule.created_at,
    actual_start: schedule.scheduled_start,
    scheduled_start: schedule.scheduled_start,
    scheduled_end: schedule.scheduled_end,
  };
}
