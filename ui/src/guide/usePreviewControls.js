import { useCallback, useEffect, useRef, useState } from 'react';

export const CONTROLS_HIDE_MS = 3_000;

/** The preview's overlay controls: shown on pointer movement for 3 s after the last one, hidden on leave. */
export function usePreviewControls(enabled) {
  const [shown, setShown] = useState(false);
  const timer = useRef(null);
  const stop = () => {
    clearTimeout(timer.current);
    timer.current = null;
  };
  const onMove = useCallback(() => {
    if (!enabled) return;
    setShown(true);
    stop();
    timer.current = setTimeout(() => setShown(false), CONTROLS_HIDE_MS);
  }, [enabled]);
  const onLeave = useCallback(() => {
    stop();
    setShown(false);
  }, []);
  useEffect(() => {
    if (!enabled) onLeave();
  }, [enabled, onLeave]);
  useEffect(() => stop, []);
  return { shown: enabled && shown, onMove, onLeave };
}
