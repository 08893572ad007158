// After the guide opens, the focus goes back where the guide was left; else
// its playing (else selected) row takes it once it is rendered (the attempt is
// repeated a few times, and for longer while the guide shows no settled empty
// state, so its rows may still come); else the guide's default item.
export const GUIDE_FOCUS_FIRST_MS = 60;
export const GUIDE_FOCUS_RETRY_MS = 70;
export const GUIDE_FOCUS_RETRIES = 12;
// About 10 s: a slow machine may take seconds to draw the first rows.
export const GUIDE_FOCUS_LOADING_RETRIES = 140;

/**
 * Starts the attempts over the spatial navigation `spatial`; answers a
 * function that cancels the ones still pending.
 */
export function focusGuideRowSoon(spatial) {
  let timer = null;
  let retries = 0;
  const attempt = () => {
    timer = null;
    // A text field that took the keyboard in the meantime keeps it.
    if (spatial.hasFocus()) return;
    if (retries === 0 && spatial.restoreSurfaceFocus()) return;
    if (spatial.isGuideRowFocused()) return;
    if (spatial.focusGuideRow()) return;
    const limit = spatial.guideRowsPending?.() ? GUIDE_FOCUS_LOADING_RETRIES : GUIDE_FOCUS_RETRIES;
    if (retries < limit) {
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
