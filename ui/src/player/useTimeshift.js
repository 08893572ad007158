import { useEffect, useState } from 'react';
import { listen as shellListen } from '../shell/event.js';

/**
 * The latest "timeshift-update" of the player while time-shift is on, kept
 * only while its cached window is longer than 1 s; null otherwise.
 */
export function useTimeshift(enabled = true, listen = shellListen) {
  const [update, setUpdate] = useState(null);
  useEffect(() => {
    setUpdate(null);
    if (!enabled) return undefined;
    let active = true;
    let release = null;
    listen('timeshift-update', (event) => {
      const payload = event?.payload;
      if (!active) return;
      setUpdate(payload && Number(payload.cachedDuration) > 1 ? payload : null);
    }).then((stop) => {
      if (active) release = stop;
      else Promise.resolve().then(stop).catch(() => {});
    }).catch(() => {});
    return () => {
      active = false;
      if (release) Promise.resolve().then(release).catch(() => {});
    };
  }, [enabled, listen]);
  return update;
}
