// After the guide opens, its playing (else selected) row takes the focus once
// it is rendered; until then the attempt is repeated a few times.
export const GUIDE_FOCUS_FIRST_MS = 60;
export const GUIDE_FOCUS_RETRY_MS = 70;
export const GUIDE_FOCUS_RETRIES = 12;

/**
 * Starts the attempts over the spatial navigation `spatial`; answers a
 * function that cancels the ones still pending.
 */
export function focusGuideRowSoon(spatial) {
  let timer = null;
  let retries = 0;
  const attempt = () => {
    timer = null;
    if (spatial.isGuideRowFocused()) return;
    if (spatial.focusGuideRow()) return;
    if (retries < GUIDE_FOCUS_RETRIES) {
      retries += 1;
      timer = setTimeout(attempt, GUIDE_FOCUS_RETRY_MS);
      return;
    }
    if (!spatial.hasFocus()) spatial.setDefaultFocus();
  };
  if (spatial.hasFocus()) return () => {};
  timer = setTimeout(attempt, GUIDE_FOCUS_FIRST_MS);
  return () => clearTimeout(timer);
}
