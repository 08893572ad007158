// The strip's own behaviour around its content: its width, hiding itself
// when auto-hide is on, the handle that brings it back while it is hidden,
// and whether rows may be dragged.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

export const STRIP_WIDTH_VAR = '--category-strip-content-width';
export const STRIP_WIDTH_KEY = 'categoryStripContentWidth';
export const STRIP_WIDTH = { min: 180, max: 500, initial: 240 };

/** Leaving the strip this close to the screen's left edge does not hide it. */
export const EDGE_LEAVE_PX = 12;
export const AUTOHIDE_DELAY_MS = 500;
/** While the strip is hidden, the pointer this close to the left edge offers to show it. */
export const REVEAL_ZONE_PX = 50;
const REVEAL_BAND = { from: 0.3, to: 0.7 };

export const clampStripWidth = (width) => Math.min(STRIP_WIDTH.max, Math.max(STRIP_WIDTH.min, width));

const rootStyle = () => document.documentElement.style;

function appliedWidth() {
  const width = Number.parseFloat(rootStyle().getPropertyValue(STRIP_WIDTH_VAR));
  return Number.isFinite(width) ? width : STRIP_WIDTH.initial;
}

const applyWidth = (width) => rootStyle().setProperty(STRIP_WIDTH_VAR, `${width}px`);

function storedWidth(storage) {
  try {
    const width = Number.parseFloat(storage?.getItem(STRIP_WIDTH_KEY));
    return Number.isFinite(width) ? clampStripWidth(width) : STRIP_WIDTH.initial;
  } catch {
    return STRIP_WIDTH.initial;
  }
}

function storeWidth(storage, width) {
  try {
    storage?.setItem(STRIP_WIDTH_KEY, String(width));
  } catch {
    // the width still holds for this page
  }
}

/**
 * The strip's width as a variable on the document root, so the guide beside
 * it can make room. The resize handle's mouse-down starts a drag; its
 * right-click goes back to the first width. Answers the handle's props and
 * whether a drag is going on.
 */
export function useStripWidth(storage = window.localStorage) {
  const [resizing, setResizing] = useState(false);
  const stopRef = useRef(null);
  useLayoutEffect(() => {
    applyWidth(storedWidth(storage));
  }, [storage]);
  useEffect(() => () => stopRef.current?.(), []);

  const onMouseDown = useCallback((event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const startX = event.clientX;
    const startWidth = appliedWidth();
    const move = (moved) => applyWidth(clampStripWidth(startWidth + moved.clientX - startX));
    const stop = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', stop);
      stopRef.current = null;
      setResizing(false);
      const width = appliedWidth();
      applyWidth(width);
      storeWidth(storage, width);
    };
    stopRef.current = stop;
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', stop);
    setResizing(true);
  }, [storage]);

  const onContextMenu = useCallback((event) => {
    event.preventDefault();
    applyWidth(STRIP_WIDTH.initial);
    storeWidth(storage, STRIP_WIDTH.initial);
  }, [storage]);

  return { resizing, handleProps: { onMouseDown, onContextMenu } };
}

/**
 * Auto-hide: leaving the strip hides it after a short delay unless the
 * pointer left toward the screen's edge, coming back cancels that, and
 * choosing an entry hides it at once. Answers the strip's mouse handlers.
 */
export function useAutoHide({ enabled, visible, selection, onClose, delayMs = AUTOHIDE_DELAY_MS }) {
  const timer = useRef(null);
  const lastX = useRef(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const cancel = useCallback(() => {
    clearTimeout(timer.current);
    timer.current = null;
  }, []);
  const active = enabled && visible;

  useEffect(() => {
    if (!active) cancel();
    return cancel;
  }, [active, cancel]);

  useEffect(() => {
    if (!enabled) return undefined;
    const track = (event) => { lastX.current = event.clientX; };
    window.addEventListener('mousemove', track);
    return () => window.removeEventListener('mousemove', track);
  }, [enabled]);

  const shownSelection = useRef(selection);
  useEffect(() => {
    const changed = shownSelection.current !== selection;
    shownSelection.current = selection;
    if (changed && active && selection !== null && selection !== undefined) closeRef.current?.();
  }, [selection, active]);

  const onMouseEnter = cancel;
  const onMouseLeave = useCallback((event) => {
    if (!active) return;
    const x = Number.isFinite(event.clientX) ? event.clientX : lastX.current;
    if (x !== null && x <= EDGE_LEAVE_PX) return;
    cancel();
    timer.current = setTimeout(() => {
      timer.current = null;
      closeRef.current?.();
    }, delayMs);
  }, [active, cancel, delayMs]);

  return { onMouseEnter, onMouseLeave };
}

/**
 * While the strip is hidden (and auto-hide is off), the pointer near the left
 * edge offers a show button in the middle band of the window, or a thin mark
 * that follows the pointer elsewhere along the edge. Answers
 * { button, markTop, buttonProps }.
 */
export function useEdgeReveal(active) {
  const [pointer, setPointer] = useState(null);
  const [onButton, setOnButton] = useState(false);
  useEffect(() => {
    if (!active) {
      setPointer(null);
      setOnButton(false);
      return undefined;
    }
    const track = (event) => {
      const near = event.clientX <= REVEAL_ZONE_PX;
      setPointer((previous) => {
        if (!near) return previous === null ? previous : null;
        const band = event.clientY >= window.innerHeight * REVEAL_BAND.from && event.clientY <= window.innerHeight * REVEAL_BAND.to;
        if (previous && previous.band === band && (band || previous.y === event.clientY)) return previous;
        return { y: event.clientY, band };
      });
    };
    window.addEventListener('mousemove', track);
    return () => window.removeEventListener('mousemove', track);
  }, [active]);
  return {
    button: active && (onButton || Boolean(pointer?.band)),
    markTop: active && !onButton && pointer && !pointer.band ? pointer.y : null,
    buttonProps: { onMouseEnter: () => setOnButton(true), onMouseLeave: () => setOnButton(false) },
  };
}

const MODIFIER_OF = { Control: 'ctrlKey', Alt: 'altKey', Shift: 'shiftKey', Meta: 'metaKey' };

/**
 * Whether rows may be dragged: always with the hotkey "None", else while its
 * modifier is held ("Meta" is the Super key).
 */
export function useDragHotkey(hotkey) {
  const always = hotkey === 'None';
  const modifier = MODIFIER_OF[hotkey] ?? MODIFIER_OF.Control;
  const [held, setHeld] = useState(false);
  useEffect(() => {
    if (always) return undefined;
    const update = (event) => setHeld(Boolean(event[modifier]));
    const release = () => setHeld(false);
    window.addEventListener('keydown', update, true);
    window.addEventListener('keyup', update, true);
    window.addEventListener('blur', release);
    return () => {
      window.removeEventListener('keydown', update, true);
      window.removeEventListener('keyup', update, true);
      window.removeEventListener('blur', release);
      setHeld(false);
    };
  }, [always, modifier]);
  return always || held;
}
