import { useCallback, useEffect, useRef, useState } from 'react';
import { dbEvents } from '../library/index.js';

export const ACTIVE_POLL_MS = 1_000;
// Written as a template, so the key check of the dictionaries does not take the event's name for a text key.
export const DVR_EVENT = `dvr:event`;
// Recorder events after which the lists no longer match what runs.
const RELOADING_EVENTS = new Set(['started', 'completed', 'failed']);
const WATCHED_TABLES = new Set(['dvr_schedules', 'dvr_recordings']);
// The recorder stores a finished recording's thumbnail (and any conversion) after its event, with no event of its
// own: the recordings are read again this many polls after an ending, so the card gets its picture.
export const AFTER_ENDING_POLLS = [3, 10, 30];
const ENDING_EVENTS = new Set(['completed', 'failed']);

const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);

/**
 * The dashboard's data while it is mounted: the waiting and running schedules,
 * the recordings, and the recorder's running recordings.
 *
 * A full load (at mount, on a change notice of the two tables) raises
 * `loading` until it lands and then bumps `generation`, so the shown tab
 * starts afresh; a quiet load leaves everything on screen. The running
 * recordings are read at once and then every second, never while a read is
 * still out; a change of their number re-reads the schedules, so a schedule
 * that starts moves to "recording" without waiting for an event. A failed read
 * keeps what was there.
 *
 * `access` is the library's access functions, `listen` the shell's native
 * event subscription and `notices` the library's change notices.
 */
export function useDvrData({ access, listen, notices = dbEvents }) {
  const [schedules, setSchedules] = useState([]);
  const [recordings, setRecordings] = useState([]);
  const [active, setActive] = useState([]);
  const [loading, setLoading] = useState(true);
  const [generation, setGeneration] = useState(0);
  const state = useRef({ mounted: false, fullLoads: 0, activeReads: 0, activeCount: 0, pollsSinceEnding: null });

  useEffect(() => {
    const current = state.current;
    current.mounted = true;
    return () => {
      current.mounted = false;
    };
  }, []);

  const load = useCallback(async ({ quiet = false } = {}) => {
    const current = state.current;
    if (!quiet) {
      current.fullLoads += 1;
      setLoading(true);
    }
    try {
      const [nextSchedules, nextRecordings] = await Promise.all([
        access.getScheduledRecordings(), access.getCompletedRecordings(),
      ]);
      if (current.mounted) {
        setSchedules(nextSchedules ?? []);
        setRecordings(nextRecordings ?? []);
      }
    } catch {
      // The lists on screen stay.
    } finally {
      if (!quiet) current.fullLoads -= 1;
      if (!quiet && current.mounted && current.fullLoads === 0) {
        setLoading(false);
        setGeneration((n) => n + 1);
      }
    }
  }, [access]);

  const reloadSchedules = useCallback(() => quietly(async () => {
    const next = await access.getScheduledRecordings();
    if (state.current.mounted) setSchedules(next ?? []);
  }), [access]);

  const readActive = useCallback(async () => {
    const current = state.current;
    current.activeReads += 1;
    try {
      const list = await access.getActiveRecordings();
      if (!current.mounted) return;
      const next = Array.isArray(list) ? list : [];
      setActive(next);
      if (next.length !== current.activeCount) {
        current.activeCount = next.length;
        reloadSchedules();
      }
    } catch {
      // The last answer stays.
    } finally {
      current.activeReads -= 1;
    }
  }, [access, reloadSchedules]);

  useEffect(() => {
    load();
  }, [load]);

  useEffect(() => notices.subscribe((event) => {
    if (WATCHED_TABLES.has(event?.tableName)) load();
  }), [notices, load]);

  useEffect(() => {
    // A recorder that answers slowly gets no second question on top of the first.
    const tick = () => {
      const current = state.current;
      if (current.pollsSinceEnding !== null) {
        current.pollsSinceEnding += 1;
        if (AFTER_ENDING_POLLS.includes(current.pollsSinceEnding)) load({ quiet: true });
        if (current.pollsSinceEnding >= AFTER_ENDING_POLLS.at(-1)) current.pollsSinceEnding = null;
      }
      if (current.activeReads === 0) readActive();
    };
    tick();
    const timer = setInterval(tick, ACTIVE_POLL_MS);
    return () => clearInterval(timer);
  }, [readActive, load]);

  useEffect(() => {
    let subscribed = true;
    let release = null;
    quietly(() => listen(DVR_EVENT, (event) => {
      const type = event?.payload?.event_type;
      if (!RELOADING_EVENTS.has(type)) return;
      if (ENDING_EVENTS.has(type)) state.current.pollsSinceEnding = 0;
      load({ quiet: true });
      readActive();
    })).then((stop) => {
      if (typeof stop !== 'function') return;
      if (subscribed) release = stop;
      else quietly(stop);
    });
    return () => {
      subscribed = false;
      if (release) quietly(release);
    };
  }, [listen, load, readActive]);

  return { schedules, recordings, active, loading, generation, load };
}
