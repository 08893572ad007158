import { useEffect, useState } from 'react';
import { listen as shellListen } from '../../shell/event.js';

export const TIMESHIFT_EVENT = 'timeshift-update';

/** The latest time-shift window with more than a second cached, while `enabled`; null otherwise. */
export function useTimeshiftUpdates(enabled, listen = shellListen) {
  const [state, setState] = useState(null);
  useEffect(() => {
    setState(null);
    if (!enabled) return undefined;
    let active = true;
    let release = null;
    Promise.resolve()
      .then(() => listen(TIMESHIFT_EVENT, (event) => {
        const payload = event?.payload;
        if (active && payload && Number(payload.cachedDuration) > 1) setState(payload);
      }))
      .then((off) => { if (active) release = off; else off?.(); })
      .catch(() => {});
    return () => {
      active = false;
      if (release) Promise.resolve().then(release).catch(() => {});
    };
  }, [enabled, listen]);
  return state;
}
