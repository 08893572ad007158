import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

export const DROPDOWN_WIDTH = 360;
const ABOVE_FROM = 340;
const GAP = 10;
const EDGE = 8;

/**
 * Where the drop-down of a bar button goes: above the button when there is
 * room over it, else below; its right edge on the button's, kept inside the window.
 */
export function dropdownPosition(rect, viewport) {
  const widest = Math.max(EDGE, viewport.width - DROPDOWN_WIDTH - EDGE);
  const left = Math.max(EDGE, Math.min(rect.right - DROPDOWN_WIDTH, widest));
  if (rect.top >= ABOVE_FROM) return { left, bottom: viewport.height - rect.top + GAP };
  return { left, top: rect.bottom + GAP };
}

/**
 * The open state of a drop-down drawn on the page body: its position follows
 * the button through resizes and scrolls; a press outside both, or Escape, closes it.
 */
export function useDropdown({ closeOnButton = false } = {}) {
  const [open, setOpen] = useState(false);
  const [position, setPosition] = useState(null);
  const buttonRef = useRef(null);
  const panelRef = useRef(null);
  const close = useCallback(() => setOpen(false), []);

  const place = useCallback(() => {
    const button = buttonRef.current;
    if (!button) return;
    setPosition(dropdownPosition(button.getBoundingClientRect(), { width: window.innerWidth, height: window.innerHeight }));
  }, []);

  useLayoutEffect(() => {
    if (open) place();
  }, [open, place]);

  useEffect(() => {
    if (!open) return undefined;
    const onPress = (event) => {
      const inside = (ref) => ref.current?.contains(event.target);
      if (inside(panelRef) || (!closeOnButton && inside(buttonRef))) return;
      setOpen(false);
    };
    const onKey = (event) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      document.removeEventListener('mousedown', onPress);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
    };
  }, [open, place, closeOnButton]);

  return { open, setOpen, close, position, buttonRef, panelRef };
}
