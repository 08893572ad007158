import { useCallback, useEffect, useMemo, useState } from 'react';
import { HOUR_MS } from './layout.js';

const TARGET_PX_PER_HOUR = 200;
const REFRESH_MS = 60_000;

export const currentLocalHour = (now = Date.now()) => {
  const date = new Date(now);
  date.setMinutes(0, 0, 0);
  return date.getTime();
};

/** Visible hours and pixels per hour of a grid width. */
export function windowScale(availableWidth, minHours = 2, maxHours = 5, target = TARGET_PX_PER_HOUR) {
  if (!(availableWidth > 0)) return { visibleHours: minHours, pixelsPerHour: target };
  const visibleHours = Math.min(maxHours, Math.max(minHours, availableWidth / target));
  return { visibleHours, pixelsPerHour: availableWidth / visibleHours };
}

/** The anchor one hour back (to its hour's start when it is not on a whole hour) or forward. */
export function stepAnchor(anchor, direction) {
  const hour = currentLocalHour(anchor);
  if (direction < 0) return hour === anchor ? anchor - HOUR_MS : hour;
  return hour + HOUR_MS;
}

/** The guide's time window: follows the current hour until moved, with a preload margin either side. */
export function useGuideTimeWindow(availableWidth, minHours = 2, maxHours = 5, {
  target = TARGET_PX_PER_HOUR, preloadBefore = 2, preloadAfter = 4, visibleHoursSetting = 'auto', now = Date.now,
} = {}) {
  const fixed = visibleHoursSetting !== 'auto' && Number(visibleHoursSetting) > 0;
  const min = fixed ? Number(visibleHoursSetting) : minHours;
  const max = fixed ? Number(visibleHoursSetting) : maxHours;
  const [isAtNow, setIsAtNow] = useState(true);
  const [anchor, setAnchor] = useState(() => currentLocalHour(now()));
  useEffect(() => {
    if (!isAtNow) return undefined;
    setAnchor(currentLocalHour(now()));
    const timer = setInterval(() => setAnchor(currentLocalHour(now())), REFRESH_MS);
    return () => clearInterval(timer);
  }, [isAtNow, now]);
  const { visibleHours, pixelsPerHour } = windowScale(availableWidth, min, max, target);
  const goBack = useCallback(() => { setIsAtNow(false); setAnchor((a) => stepAnchor(a, -1)); }, []);
  const goForward = useCallback(() => { setIsAtNow(false); setAnchor((a) => stepAnchor(a, 1)); }, []);
  const goToNow = useCallback(() => { setIsAtNow(true); setAnchor(currentLocalHour(now())); }, [now]);
  return useMemo(() => ({
    isAtNow, visibleHours, pixelsPerHour,
    windowStart: new Date(anchor), windowEnd: new Date(anchor + visibleHours * HOUR_MS),
    loadStart: new Date(anchor - preloadBefore * HOUR_MS), loadEnd: new Date(anchor + (visibleHours + preloadAfter) * HOUR_MS),
    goBack, goForward, goToNow,
  }), [isAtNow, visibleHours, pixelsPerHour, anchor, preloadBefore, preloadAfter, goBack, goForward, goToNow]);
}
