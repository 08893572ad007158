import { useEffect, useRef, useState } from 'react';
import { libraryAccess } from '../library/access/index.js';

const readSchedules = () => libraryAccess.getScheduledRecordings();

/**
 * Whether a schedule records right now, read at once and then every
 * `intervalMs`; a failing read keeps the last answer. `load` answers the
 * waiting and running schedules (the library's by default).
 */
export function useRecordingStatus(intervalMs, load = readSchedules) {
  const [isRecording, setIsRecording] = useState(false);
  const loadRef = useRef(load);
  loadRef.current = load;

  useEffect(() => {
    let live = true;
    const poll = () => Promise.resolve()
      .then(() => loadRef.current())
      .then((rows) => {
        if (live) setIsRecording((rows ?? []).some((row) => row.status === 'recording'));
      })
      .catch(() => {});
    poll();
    const timer = setInterval(poll, intervalMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [intervalMs]);

  return { isRecording };
}
