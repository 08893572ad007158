import { useEffect, useRef } from 'react';
import { currentLocalHour } from '../timeWindow.js';
import { windowShiftSteps } from './classify.js';

export const EPG_SHIFT_EVENT = 'kemra:gamepad-epg-shift';

/**
 * The controller's EPG shift actions move the guide's time window by their
 * `delta` hours, never further than the shift limit from the current hour.
 * The stored EPG shift of a source is left alone: only its dialog changes it.
 */
export function useControllerWindowShift(time, { active = true, now = Date.now, target = window } = {}) {
  const latest = useRef(time);
  latest.current = time;
  useEffect(() => {
    if (!active) return undefined;
    const onShift = (event) => {
      const guide = latest.current;
      const steps = windowShiftSteps(guide.windowStart.getTime(), currentLocalHour(now()), event.detail?.delta);
      for (let i = 0; i < Math.abs(steps); i += 1) (steps > 0 ? guide.goForward : guide.goBack)();
    };
    target.addEventListener(EPG_SHIFT_EVENT, onShift);
    return () => target.removeEventListener(EPG_SHIFT_EVENT, onShift);
  }, [active, now, target]);
}
