import { useEffect } from 'react';

/** Keeps the page from scrolling while `active`. */
export function useScrollLock(active) {
  useEffect(() => {
    if (!active) return undefined;
    const before = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => { document.body.style.overflow = before; };
  }, [active]);
}
