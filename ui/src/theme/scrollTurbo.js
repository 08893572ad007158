// While scrolling, the `scroll-turbo` class drops costly effects; it goes
// 120 ms after the last scroll event.
const CLASS = 'scroll-turbo';
export const SCROLL_TURBO_IDLE_MS = 120;

/** Follows scroll events on the document while switched on. Answers `setEnabled`. */
export function createScrollTurbo({ doc = document, view = window } = {}) {
  const root = doc.documentElement;
  let frame = null;
  let timer = null;
  let enabled = false;

  const onScroll = () => {
    if (frame === null) {
      frame = view.requestAnimationFrame(() => {
        frame = null;
        root.classList.add(CLASS);
      });
    }
    view.clearTimeout(timer);
    timer = view.setTimeout(() => {
      timer = null;
      root.classList.remove(CLASS);
    }, SCROLL_TURBO_IDLE_MS);
  };

  return function setEnabled(on) {
    if (Boolean(on) === enabled) return;
    enabled = Boolean(on);
    if (enabled) {
      doc.addEventListener('scroll', onScroll, { capture: true, passive: true });
      return;
    }
    doc.removeEventListener('scroll', onScroll, { capture: true });
    if (frame !== null) view.cancelAnimationFrame(frame);
    view.clearTimeout(timer);
    frame = null;
    timer = null;
    root.classList.remove(CLASS);
  };
}
