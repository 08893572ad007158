// Runs `start` once the page's first frame has reached the screen. An animation
// frame callback runs before the frame it belongs to is painted, and the next
// one only after that frame was presented, so the second callback marks the
// splash on screen: work started earlier competes with the first frame for the
// web process and holds it back. A hidden window (started to the tray) gets no
// frames and starts at once; `limitMs` bounds the wait for frames that never come.
export const FRAME_WAIT_LIMIT_MS = 2000;

export function afterFirstFrame(start, { doc = document, view = window, limitMs = FRAME_WAIT_LIMIT_MS } = {}) {
  let started = false;
  const once = () => {
    if (started) return;
    started = true;
    start();
  };
  if (doc.visibilityState === 'hidden') {
    once();
    return;
  }
  view.requestAnimationFrame(() => view.requestAnimationFrame(() => view.setTimeout(once, 0)));
  view.setTimeout(once, limitMs);
}
