// The recording request of a quick recording from the control bar.

export const QUICK_RECORD_DEFAULT_MINUTES = 5;
export const QUICK_RECORD_MAX_MINUTES = 180;

export const clampMinutes = (value) => {
  const minutes = Math.round(Number(value));
  if (!Number.isFinite(minutes)) return QUICK_RECORD_DEFAULT_MINUTES;
  return Math.min(QUICK_RECORD_MAX_MINUTES, Math.max(1, minutes));
};

/** The schedule for a recording of `channel` from `nowMs`; until-stop gives an end of 0. */
export function quickRecordSchedule({ channel, title, untilStop, minutes, nowMs }) {
  const start = Math.floor(nowMs / 1000);
  const url = channel.direct_url ?? channel.url ?? null;
  return {
    source_id: channel.source_id,
    channel_id: channel.stream_id,
    channel_name: channel.name,
    program_title: title,
    scheduled_start: start,
    scheduled_end: untilStop ? 0 : start + clampMinutes(minutes) * 60,
    start_padding_sec: 0,
    end_padding_sec: 0,
    series_match_title: null,
    recurrence: null,
    // A Stalker address is resolved by the recorder itself.
    stream_url: url && !String(url).startsWith('stalker_') ? url : null,
  };
}
