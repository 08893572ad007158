import { useEffect, useState } from 'react';

/** The clock in ms, refreshed every second while `enabled`. */
export function useBarClock(enabled, now = Date.now) {
  const [time, setTime] = useState(now);
  useEffect(() => {
    if (!enabled) return undefined;
    setTime(now());
    const timer = setInterval(() => setTime(now()), 1000);
    return () => clearInterval(timer);
  }, [enabled, now]);
  return time;
}
