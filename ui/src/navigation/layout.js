// Layout reads for one navigation step: visibility, rectangles and scroll
// containers. A reader memoises computed styles and ancestor visibility, so a
// move over thousands of candidates reads each ancestor's style once.
import {
  NAV_SCROLL_CONTAINER_SELECTOR, NAV_SURFACES, SCROLL_CONTAINER_CLASSES, SLIDING_PANEL_CLASSES,
} from './selectors.js';

export const isNonEmpty = (rect) => rect.width > 0 && rect.height > 0;

export const viewportRect = () => ({
  left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight, width: window.innerWidth, height: window.innerHeight,
});

export function intersectsViewport(rect) {
  return rect.right > 0 && rect.bottom > 0 && rect.left < window.innerWidth && rect.top < window.innerHeight;
}

const outsideViewport = (rect) => rect.right <= 0 || rect.bottom <= 0 || rect.left >= window.innerWidth || rect.top >= window.innerHeight;

export const isVerticallyScrollable = (el) => el.scrollHeight > el.clientHeight + 4;
export const isHorizontallyScrollable = (el) => el.scrollWidth > el.clientWidth + 4;
export const hasRoom = (el, direction) => (direction === 'down'
  ? el.scrollTop < el.scrollHeight - el.clientHeight - 10
  : el.scrollTop > 10);

// The engine's own visibility test (display, visibility and opacity up the
// tree) when it has one: far cheaper than a computed style per candidate.
const NATIVE_VISIBILITY = typeof Element !== 'undefined' && typeof Element.prototype.checkVisibility === 'function';
const VISIBILITY_OPTIONS = { checkOpacity: true, checkVisibilityCSS: true };

export function createLayoutReader() {
  const styles = new Map();
  const rects = new Map();
  const hidden = new Map();
  const slid = new Map();
  let surface;
  const style = (el) => {
    let found = styles.get(el);
    if (!found) {
      found = getComputedStyle(el);
      styles.set(el, found);
    }
    return found;
  };
  const rect = (el) => {
    let found = rects.get(el);
    if (!found) {
      found = el.getBoundingClientRect();
      rects.set(el, found);
    }
    return found;
  };

  const selfHidden = (el) => {
    const s = style(el);
    return s.display === 'none' || s.visibility === 'hidden' || s.opacity === '0';
  };

  // A panel that slides out of the viewport when it is closed.
  const slidAway = (el) => {
    if (!SLIDING_PANEL_CLASSES.some((c) => el.classList.contains(c))) return false;
    const { position } = style(el);
    if (position !== 'fixed' && position !== 'absolute') return false;
    const box = rect(el);
    return isNonEmpty(box) && outsideViewport(box);
  };

  const ancestorSlidAway = (el) => {
    if (!el || el === document.documentElement || el.nodeType !== 1) return false;
    if (slid.has(el)) return slid.get(el);
    const result = slidAway(el) || ancestorSlidAway(el.parentElement);
    slid.set(el, result);
    return result;
  };

  const ancestorsHidden = (el) => {
    if (!el || el === document.documentElement || el.nodeType !== 1) return false;
    if (hidden.has(el)) return hidden.get(el);
    const result = selfHidden(el) || ancestorsHidden(el.parentElement);
    hidden.set(el, result);
    return result;
  };

  const reader = {
    style,
    rect,
    // Shown by its styles and not on a slid-away panel (no rectangle read for the element itself).
    isShown(el) {
      if (!el?.isConnected) return false;
      if (NATIVE_VISIBILITY) {
        if (!el.checkVisibility(VISIBILITY_OPTIONS)) return false;
      } else if (selfHidden(el) || ancestorsHidden(el.parentElement)) {
        return false;
      }
      return !ancestorSlidAway(el.parentElement);
    },
    isNavigable: (el) => reader.isShown(el) && isNonEmpty(rect(el)),
    // Many elements at once: the style tests first, then the rectangles, since
    // alternating the two kinds of read makes the engine re-check its layout each time.
    navigableOf(elements) {
      return elements.filter((el) => reader.isShown(el)).filter((el) => isNonEmpty(rect(el)));
    },
    scrollContainerOf(el) {
      for (let node = el?.parentElement; node && node !== document.documentElement; node = node.parentElement) {
        if (SCROLL_CONTAINER_CLASSES.some((c) => node.classList.contains(c)) || node.hasAttribute('data-virtuoso-scroller')) return node;
        const s = style(node);
        const overflow = [s.overflow, s.overflowY];
        if ((overflow.includes('scroll') || overflow.includes('auto')) && isVerticallyScrollable(node)) return node;
      }
      return el?.parentElement?.closest(NAV_SCROLL_CONTAINER_SELECTOR) ?? null;
    },
    // The nearest inner scroller, unless it is the surface's own scroller.
    innerScrollAncestor(el) {
      for (let node = el?.parentElement; node && node !== document.documentElement; node = node.parentElement) {
        const { overflowY } = style(node);
        if (['auto', 'scroll', 'overlay'].includes(overflowY) && isVerticallyScrollable(node)) {
          return node === reader.surfaceScrollContainer() ? null : node;
        }
      }
      return null;
    },
    currentSurface() {
      if (surface === undefined) {
        surface = null;
        for (const row of NAV_SURFACES) {
          const match = [...document.querySelectorAll(row.selector)].find((el) => reader.isNavigable(el));
          if (match) {
            surface = { ...row, element: match };
            break;
          }
        }
      }
      return surface;
    },
    surfaceScrollContainer() {
      const row = reader.currentSurface();
      const match = row && document.querySelector(row.selector);
      if (!match || !reader.isNavigable(match)) return null;
      if (match.matches(NAV_SCROLL_CONTAINER_SELECTOR)) return match;
      return match.querySelector(NAV_SCROLL_CONTAINER_SELECTOR) ?? match;
    },
  };
  return reader;
}

/** The surface name of an element: the first surface row matching it or an ancestor. */
export function surfaceOf(el) {
  return NAV_SURFACES.find((row) => el?.closest?.(row.selector))?.surface ?? null;
}
