// Handing navigation to the embedded Jellyfin view and taking it back.
import { invoke } from '../shell/core.js';
import { createLayoutReader } from './layout.js';
import { focusElement, forgetFocus } from './focus.js';
import { navState } from './state.js';

/** Sends one action to the embedded view; a failed call counts as "did not reach it". */
export async function sendJellyfinNav(action) {
  try {
    return (await invoke('jellyfin_embed_nav', { action })) === true;
  } catch {
    return false;
  }
}

export function setJellyfinFrameFocus(flag) {
  navState.jellyfinFrame = Boolean(flag);
  sendJellyfinNav('blur');
}

/** Moves the focus into the embedded view; when it does not take it, the element gets it back. */
export function enterJellyfinFrame(el) {
  navState.jellyfinFrame = true;
  el?.blur?.();
  forgetFocus({ keepMode: true });
  sendJellyfinNav('enter').then((reached) => {
    if (reached || !navState.jellyfinFrame) return;
    navState.jellyfinFrame = false;
    if (el?.isConnected) focusElement(el);
  });
  return true;
}

export function onJellyfinFocusChild() {
  navState.jellyfinFrame = true;
  navState.focused?.classList.remove('tv-focused');
}

export function onJellyfinBlur() {
  navState.jellyfinFrame = false;
  const reader = createLayoutReader();
  const target = [...document.querySelectorAll('.jellyfin-toolbar input, .jellyfin-toolbar button')].find((el) => reader.isNavigable(el));
  if (target) focusElement(target, reader);
}

/** A click outside the embedded view takes navigation back to the page. */
export function onPointerDownForJellyfin(event) {
  if (!navState.jellyfinFrame) return;
  if (event.target?.closest?.('.jellyfin-frame-wrap')) return;
  navState.jellyfinFrame = false;
  sendJellyfinNav('blur');
}
