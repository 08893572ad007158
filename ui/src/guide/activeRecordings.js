import { useCallback, useEffect, useState } from 'react';
import { libraryAccess } from '../library/access/index.js';

/** The DVR schedules as the guide marks them: times in Unix seconds, padding removed for the programme. */
export function toActiveRecordings(schedules) {
  return (schedules ?? []).map((row) => ({
    scheduleId: row.id,
    channelId: row.channel_id,
    programTitle: row.program_title,
    startTime: Number(row.scheduled_start),
    endTime: Number(row.scheduled_end),
    programStartTime: Number(row.scheduled_start) + Number(row.start_padding_sec ?? 0),
    programEndTime: Number(row.scheduled_end) - Number(row.end_padding_sec ?? 0),
    isRecording: row.status === 'recording',
    isScheduled: row.status === 'scheduled',
  }));
}

/** The first recording of a channel that covers a programme (start and end in seconds). */
export function recordingFor(recordings, channelId, start, end) {
  return recordings.find((r) => r.channelId === channelId && r.programStartTime <= end && r.programEndTime >= start
    && r.startTime < end && r.endTime > start) ?? null;
}

/** Scheduled and running recordings, polled at once and every 5 s; a failing poll keeps the last list. */
export function useActiveRecordings(interval = 5_000, load = () => libraryAccess.getScheduledRecordings()) {
  const [recordings, setRecordings] = useState([]);
  useEffect(() => {
    let cancelled = false;
    // An unchanged list keeps its identity, so the guide's rows do not redraw every poll.
    const poll = () => Promise.resolve().then(load).then((rows) => {
      if (cancelled) return;
      const next = toActiveRecordings(rows);
      setRecordings((current) => (JSON.stringify(current) === JSON.stringify(next) ? current : next));
    }).catch(() => {});
    poll();
    const timer = setInterval(poll, interval);
    return () => {
      cancelled = true;
      clearInterval(timer);
    };
  }, [interval]); // eslint-disable-line react-hooks/exhaustive-deps
  const isChannelRecording = useCallback((id) => recordings.some((r) => r.channelId === id && r.isRecording), [recordings]);
  return { recordings, isChannelRecording, isRecording: recordings.some((r) => r.isRecording) };
}
