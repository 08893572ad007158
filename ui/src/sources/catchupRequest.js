import { extractXtreamStreamId } from './catchup.js';

/**
 * The catch-up request of a channel for a programme: the start moved back by
 * the start padding, the length grown by the paddings (or, when playing on is
 * set, up to now, at most 720 minutes), and the channel's catch-up fields.
 */
export function buildCatchupRequest(channel, startMs, durationMinutes, {
  startPadding = 0, endPadding = 0, continuePlaying = false, now = Date.now(),
} = {}) {
  const start = Number(startMs) - Number(startPadding) * 60_000;
  const padded = Number(durationMinutes) + Number(startPadding);
  const duration = continuePlaying
    ? Math.max(padded, Math.min(720, Math.ceil((now - start) / 60_000)))
    : padded + Number(endPadding);
  const prefix = `${channel.source_id}_`;
  const id = String(channel.stream_id ?? '');
  return {
    startTimeMs: start,
    durationMinutes: duration,
    rawStreamId: channel.xtream_stream_id || extractXtreamStreamId(channel.direct_url)
      || (id.startsWith(prefix) ? id.slice(prefix.length) : id),
    catchupSource: channel.catchup_source ?? undefined,
    catchupType: channel.catchup_type ?? undefined,
    catchupDays: channel.catchup_days ?? undefined,
    epgChannelId: channel.epg_channel_id || channel.stream_id,
  };
}
