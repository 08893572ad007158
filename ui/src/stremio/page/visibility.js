// Whether a part of the page lies near its visible area, for pictures that
// load late and for the sentinel that loads a catalog's next page.
import { useEffect, useRef, useState } from 'react';

export const IMAGE_MARGIN_PX = 400;
export const LOGO_MARGIN_PX = 600;
export const SENTINEL_MARGIN_PX = 400;

/** Whether the element of `ref` has come within `margin` pixels of the view; it stays true once it has. */
export function useNearView(ref, margin = IMAGE_MARGIN_PX) {
  const [near, setNear] = useState(() => typeof globalThis.IntersectionObserver !== 'function');
  useEffect(() => {
    const node = ref.current;
    if (near || !node || typeof globalThis.IntersectionObserver !== 'function') return undefined;
    const observer = new globalThis.IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) {
        setNear(true);
        observer.disconnect();
      }
    }, { rootMargin: `${margin}px` });
    observer.observe(node);
    return () => observer.disconnect();
  }, [ref, margin, near]);
  return near;
}

/**
 * Calls `onVisible` each time the element of `ref` comes within `margin`
 * pixels of the scroll box of `rootRef` while `active`. A new `version`
 * (the number of items shown) looks again, so a sentinel still in view after
 * a page arrived asks for the next one.
 */
export function useSentinel(ref, rootRef, onVisible, { active = true, margin = SENTINEL_MARGIN_PX, version = 0 } = {}) {
  const handler = useRef(onVisible);
  handler.current = onVisible;
  useEffect(() => {
    const node = ref.current;
    if (!active || !node || typeof globalThis.IntersectionObserver !== 'function') return undefined;
    const observer = new globalThis.IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) handler.current();
    }, { root: rootRef?.current ?? null, rootMargin: `0px 0px ${margin}px 0px` });
    observer.observe(node);
    return () => observer.disconnect();
  }, [ref, rootRef, active, margin, version]);
}
