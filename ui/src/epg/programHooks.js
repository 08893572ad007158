import { useEffect, useRef } from 'react';
import { useLiveQuery } from '../library/useLiveQuery.js';
import { dbEvents } from '../library/events.js';
import { toEpochMs } from './descriptions.js';
import { getCurrentProgram, getNextProgram, queryAllPrograms, queryProgramsInWindow } from './programs.js';
import { useMinuteTick } from '../kit/useMinuteTick.js';

const EMPTY = new Map();

/** The running programme of a stream; re-read every minute, 2 s after it ends, and after any change. */
export function useCurrentProgram(streamId) {
  const [tick, scheduleAt] = useMinuteTick();
  const current = useLiveQuery(
    () => (streamId ? getCurrentProgram(streamId, Date.now()) : null),
    [streamId ?? null, tick],
    null,
  );
  useEffect(() => scheduleAt(current ? toEpochMs(current.end) : null), [current, scheduleAt]);
  return streamId ? current : null;
}

/** The programme after the running one (or after now). */
export function useNextProgram(streamId) {
  const [tick, scheduleAt] = useMinuteTick();
  const next = useLiveQuery(
    () => (streamId ? getNextProgram(streamId, Date.now()) : null),
    [streamId ?? null, tick],
    null,
  );
  useEffect(() => scheduleAt(next ? toEpochMs(next.start) : null), [next, scheduleAt]);
  return streamId ? next : null;
}

/** Map stream id -> programmes overlapping [from, to), sorted by start; re-read after programme changes. */
export function useProgramsInWindow(ids, from, to, { skip = false } = {}) {
  const cache = useRef(null);
  // Counts programme change notices, so streams read before one are read again.
  const changes = useRef(0);
  useEffect(() => dbEvents.subscribe('programs', () => { changes.current += 1; }), []);
  const start = toEpochMs(from);
  const end = toEpochMs(to);
  const idsKey = (ids ?? []).join(',');
  const result = useLiveQuery(async () => {
    if (skip || !ids?.length) {
      cache.current = null;
      return EMPTY;
    }
    const seen = changes.current;
    const previous = cache.current?.changes === seen ? cache.current : null;
    cache.current = { ...(await queryProgramsInWindow(ids, start, end, previous)), changes: seen };
    return cache.current.map;
  }, ['window', idsKey, start, end, skip], EMPTY, 0, 'programs');
  return skip || !ids?.length ? EMPTY : result;
}

/** Map stream id -> all its programmes, sorted by start. */
export function useAllPrograms(ids, { skip = false } = {}) {
  const idsKey = (ids ?? []).join(',');
  const result = useLiveQuery(
    () => (skip || !ids?.length ? EMPTY : queryAllPrograms(ids)),
    ['all', idsKey, skip],
    EMPTY,
    0,
    'programs',
  );
  return skip || !ids?.length ? EMPTY : result;
}
