// When the view changes, the keyboard focus must not stay behind on a control
// that kept it from before (a title-bar button, a notice, an item of the view
// that went away): the next Enter would press it again. After a key press the focus
// goes to the new view's own item; after a pointer press it is only dropped,
// so no focus ring appears under the mouse.
import { useEffect, useRef } from 'react';
import { isTextTarget } from '../player/useKeyboardShortcuts.js';
import { NAV_OVERLAY_SELECTOR } from '../navigation/index.js';

// Where a focus may stay across a view change: the view now shown, and dialogs over it.
const KEEPS_FOCUS = `.view-transition-container:not([inert]), ${NAV_OVERLAY_SELECTOR}, [class*="-modal"]`;

/** Whether the focused element is one a view change leaves behind. */
export function focusLeftBehind(element) {
  if (!element || element === element.ownerDocument?.body || !element.isConnected) return true;
  if (isTextTarget(element)) return false;
  if (element.closest('[inert], [aria-hidden="true"]')) return true;
  return element.closest(KEEPS_FOCUS) === null;
}

/**
 * Follows `activeView`; `place(view)` puts the focus on the view's own item
 * (it is asked only for a view other than "none", after a key press).
 */
export function useViewFocus(activeView, place) {
  const placeRef = useRef(place);
  placeRef.current = place;
  const lastInput = useRef(null);
  const previousView = useRef(activeView);

  useEffect(() => {
    const onKey = () => { lastInput.current = 'key'; };
    const onPointer = () => { lastInput.current = 'pointer'; };
    // Keys the keyboard-as-controller takes never reach the bubbling phase: the
    // TV focus places itself, and a view it opens leaves that focus where it is.
    // Neither does a controller or phone move, which announces itself.
    const onController = () => { lastInput.current = 'controller'; };
    window.addEventListener('keydown', onKey);
    window.addEventListener('pointerdown', onPointer, true);
    window.addEventListener('mousedown', onPointer, true);
    window.addEventListener('kemra:spatial-activity', onController);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('pointerdown', onPointer, true);
      window.removeEventListener('mousedown', onPointer, true);
      window.removeEventListener('kemra:spatial-activity', onController);
    };
  }, []);

  useEffect(() => {
    if (previousView.current === activeView) return;
    previousView.current = activeView;
    const held = document.activeElement;
    if (!focusLeftBehind(held)) return;
    if (held && held !== document.body) held.blur?.();
    if (activeView !== 'none' && lastInput.current === 'key') placeRef.current(activeView);
  }, [activeView]);
}
