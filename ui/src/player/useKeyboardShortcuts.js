import { useEffect, useRef } from 'react';
import { MOUSE_BUTTON_KEYS, actionForKey } from './actions.js';

/** Whether a key press belongs to a text field rather than to the shortcuts. */
export function isTextTarget(target) {
  if (!target || typeof target !== 'object') return false;
  const tag = typeof target.tagName === 'string' ? target.tagName.toUpperCase() : '';
  if (tag === 'TEXTAREA') return true;
  if (tag === 'INPUT') return !['checkbox', 'radio', 'button', 'range', 'submit'].includes(String(target.type).toLowerCase());
  return target.isContentEditable === true;
}

/**
 * Dispatches a key press or mouse press by name. `context.runAction(name, event)`
 * acts and answers false when it left the action alone (so the key keeps its
 * default); the mute key keeps its default either way.
 */
export function dispatchShortcut(context, key, code, event) {
  const action = actionForKey(key, code, context.shortcuts);
  if (!action) return null;
  const acted = context.runAction(action, event) !== false;
  if (acted && action !== 'toggleMute') event?.preventDefault?.();
  return acted ? action : null;
}

/** Window key and mouse-button shortcuts; the context is read afresh on every press. */
export function useKeyboardShortcuts(context) {
  const ref = useRef(context);
  ref.current = context;

  useEffect(() => {
    const onKey = (event) => {
      if (event.defaultPrevented || isTextTarget(event.target)) return;
      dispatchShortcut(ref.current, event.key, event.code, event);
    };
    const onMouseDown = (event) => {
      const key = MOUSE_BUTTON_KEYS[event.button];
      if (!key) return;
      event.preventDefault();
      dispatchShortcut(ref.current, key, '', event);
    };
    // The browser's own back and forward on buttons 3 and 4 would leave the page.
    const swallowSideButtons = (event) => {
      if (MOUSE_BUTTON_KEYS[event.button]) event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('mousedown', onMouseDown);
    for (const type of ['mouseup', 'click', 'auxclick']) window.addEventListener(type, swallowSideButtons);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('mousedown', onMouseDown);
      for (const type of ['mouseup', 'click', 'auxclick']) window.removeEventListener(type, swallowSideButtons);
    };
  }, []);
}
