// Pure rules of the player control bar: time texts, the live edge, seek targets and previous/next.

export const SPEEDS = [1, 1.25, 1.5, 1.75, 2];
export const ASPECT_RATIOS = ['fit', 'fill', 'stretch', '4:3', '16:9'];
export const LIVE_EDGE_SECONDS = 5;
const MIN_TIMESHIFT_CACHE = 1;

/** "m:ss" under an hour, else "h:mm:ss"; negative or non-finite values give "0:00". */
export { formatSeekTime as formatBarTime } from '../timeshift.js';

/** True when the player is close enough to the cache's end to count as live. */
export const isAtLiveEdge = (behindLive) => !(Number(behindLive) >= LIVE_EDGE_SECONDS);

/** The timeshift state the bar uses, or null when the cache is too short to scrub. */
export function usableTimeshift(enabled, state) {
  if (!enabled || !state || !(Number(state.cachedDuration) > MIN_TIMESHIFT_CACHE)) return null;
  return state;
}

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
const clampFraction = (fraction) => clamp(Number.isFinite(fraction) ? fraction : 0, 0, 1);

/** The stream time a click at `fraction` of a timeshift bar seeks to, kept a second before the cache's end. */
export function timeshiftSeekTarget(state, fraction) {
  const target = state.cacheStart + clampFraction(fraction) * state.cachedDuration;
  return clamp(target, state.cacheStart, Math.max(state.cacheStart, state.cacheEnd - 1));
}

/**
 * The catch-up seek's arguments for a click at `fraction` of an archive bar
 * spanning the programme's start to `nowMs`: [channel, title, start, minutes
 * since the start (at least 1), offset seconds, description].
 */
export function archiveSeekArgs(channel, programme, fraction, nowMs) {
  const startMs = toMs(programme.start);
  const spanSeconds = Math.max(0, (nowMs - startMs) / 1000);
  const minutes = Math.max(1, Math.ceil(spanSeconds / 60));
  const offset = Math.floor(clampFraction(fraction) * spanSeconds);
  const start = programme.rawStart ?? programme.start;
  return [channel, programme.title ?? '', start, minutes, offset, programme.description ?? ''];
}

export function toMs(value) {
  if (typeof value === 'number') return value < 1e12 ? value * 1000 : value;
  return new Date(value).getTime();
}

/** The fraction 0..1 of a pointer's x within an element's rectangle. */
export const pointerFraction = (clientX, rect) => (rect.width > 0 ? clampFraction((clientX - rect.left) / rect.width) : 0);

/** Chapter marks {name, seconds, percent} within 0.3..99.7 % of the duration; starts are in 100 ns ticks. */
export function chapterMarks(chapters, duration) {
  if (!Array.isArray(chapters) || !(duration > 0)) return [];
  return chapters
    .map((chapter) => ({ name: chapter?.Name || chapter?.name || '', seconds: Number(chapter?.StartPositionTicks ?? chapter?.startPositionTicks) / 10_000_000 }))
    .filter((mark) => Number.isFinite(mark.seconds))
    .map((mark) => ({ ...mark, percent: (mark.seconds / duration) * 100 }))
    .filter((mark) => mark.percent >= 0.3 && mark.percent <= 99.7);
}

/** Whether the item is a channel the user can star: not on-demand and not a recording. */
export const canFavorite = (channel) => Boolean(channel?.stream_id) && channel.stream_id !== 'vod'
  && !String(channel.stream_id).startsWith('recording_');

/**
 * What previous/next do: "playlist" when the playing on-demand item is the
 * active playlist's current item, "episode" for a series episode, "channel"
 * for live playback; null when the bar shows none.
 */
export function previousNextMode({ isVod, vodInfo, isCatchup, playlist }) {
  if (isVod) {
    const current = playlist?.items?.[playlist.currentIndex];
    if (current && vodInfo?.url && (current.url === vodInfo.url || current.stream_url === vodInfo.url)) return 'playlist';
    if (vodInfo?.type === 'series') return 'episode';
    return null;
  }
  return isCatchup ? null : 'channel';
}

/** The programme's progress percent (0..100) and its minutes left, rounded up; null without a sound range. */
export function programmeBarState(programme, nowMs) {
  if (!programme) return null;
  const start = toMs(programme.start);
  const end = toMs(programme.end ?? programme.stop);
  if (!Number.isFinite(start) || !Number.isFinite(end) || end <= start) return null;
  const percent = clamp(((nowMs - start) / (end - start)) * 100, 0, 100);
  const minutesLeft = Math.max(0, Math.ceil((end - Math.max(nowMs, start)) / 60000));
  return { percent, minutesLeft };
}

/** The DVR's playing-stream report for a channel and the playing flag. */
export function playingStreamReport(channel, playing) {
  if (!channel || !playing) return { sourceId: null, channelId: null, channelName: null, streamUrl: null, isPlaying: false };
  return {
    sourceId: channel.source_id ?? null,
    channelId: channel.stream_id ?? null,
    channelName: channel.name ?? null,
    streamUrl: channel.direct_url ?? channel.url ?? null,
    isPlaying: true,
  };
}
