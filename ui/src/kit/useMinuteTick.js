import { useCallback, useEffect, useRef, useState } from 'react';

const MINUTE_MS = 60_000;
const AFTER_BOUNDARY_MS = 2_000;
const MAX_TIMER_MS = 2_147_483_647;

/** A tick that grows every minute, and `scheduleAt(time)` for one extra tick 2 s after that time. */
export function useMinuteTick() {
  const [tick, setTick] = useState(0);
  const oneShot = useRef(null);
  useEffect(() => {
    const timer = setInterval(() => setTick((value) => value + 1), MINUTE_MS);
    return () => {
      clearInterval(timer);
      clearTimeout(oneShot.current);
    };
  }, []);
  const scheduleAt = useCallback((time) => {
    clearTimeout(oneShot.current);
    oneShot.current = null;
    if (time === null || time === undefined) return;
    const delay = Number(time) + AFTER_BOUNDARY_MS - Date.now();
    if (delay > 0 && delay <= MAX_TIMER_MS) {
      oneShot.current = setTimeout(() => setTick((value) => value + 1), delay);
    }
  }, []);
  return [tick, scheduleAt];
}
