import { useEffect, useRef } from 'react';

/**
 * Calls `onEscape` for an Escape press. By default the listener sits on the
 * window's bubbling side and leaves a press that something nearer took (a
 * field that handles Escape itself, a dialog opened above). With `first`, it
 * takes the press before anything else and keeps it from going further: for
 * a dialog over the whole page, whose Escape must not also run the page's own.
 */
export function useEscapeKey(onEscape, { active = true, first = false } = {}) {
  const handler = useRef(onEscape);
  handler.current = onEscape;
  useEffect(() => {
    if (!active) return undefined;
    const onKey = (event) => {
      if (event.key !== 'Escape') return;
      if (first) event.stopImmediatePropagation();
      else if (event.defaultPrevented) return;
      event.preventDefault();
      handler.current();
    };
    window.addEventListener('keydown', onKey, first);
    return () => window.removeEventListener('keydown', onKey, first);
  }, [active, first]);
}
