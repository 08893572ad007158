import { useEffect, useRef } from 'react';
import { useSettingsStore } from '../settings/store.js';

const MOUSE_BUTTONS = { 3: 'MouseBack', 4: 'MouseForward' };

/**
 * A full-page view's way back while it shows: Escape while the focus is in the
 * page (not in something laid over it, nor while `blocked()` says a dialog of
 * its own is open) and the mouse button the user chose for going back.
 */
export function usePageBack({ visible, rootRef, back, blocked = () => false }) {
  const mouseBack = useSettingsStore((s) => s.shortcuts?.mouseBackNavigation ?? 'MouseBack');
  const isBlocked = useRef(blocked);
  isBlocked.current = blocked;
  useEffect(() => {
    if (!visible) return undefined;
    const onKey = (event) => {
      if (event.key !== 'Escape' || isBlocked.current()) return;
      const target = event.target;
      const inPage = !target || target === document.body || target === document.documentElement || rootRef.current?.contains(target);
      if (!inPage) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      back();
    };
    const onMouse = (event) => {
      if (MOUSE_BUTTONS[event.button] !== mouseBack) return;
      event.preventDefault();
      back();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('mouseup', onMouse);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('mouseup', onMouse);
    };
  }, [visible, back, mouseBack, rootRef]);
}
