import { useEffect, useRef } from 'react';

/**
 * Calls `onEscape` for an Escape press that nothing nearer took: the listener
 * sits on the window's bubbling side, so a field that handles Escape itself
 * (and stops it) or a dialog opened above (which takes it first) keeps it.
 */
export function useEscapeKey(onEscape, active = true) {
  const handler = useRef(onEscape);
  handler.current = onEscape;
  useEffect(() => {
    if (!active) return undefined;
    const onKey = (event) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      handler.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active]);
}
