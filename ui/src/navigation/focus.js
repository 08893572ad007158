// Placing the TV focus: on one element, back where a view was left, or on the
// view's most sensible item; and waiting for an item a virtual list renders.
import { createLayoutReader, surfaceOf } from './layout.js';
import { focusCandidates, openOverlays } from './candidates.js';
import { findByItemKey, itemKeyOf, kindOf, navState } from './state.js';
import { CARD_CLASSES } from './selectors.js';

export const RESTORE_RETRY_MS = 70;
export const RESTORE_TRIES = 8;
const RESTORE_SCROLL_SLACK_PX = 40;
export const WAIT_FRAMES = 20;

const FOCUSABLE_TAGS = new Set(['BUTTON', 'INPUT', 'SELECT', 'A']);

// Scrolls with smooth scrolling off, so the position holds when it is read back.
function scrollAtOnce(container, apply) {
  const previous = container.style.scrollBehavior;
  container.style.scrollBehavior = 'auto';
  apply();
  container.style.scrollBehavior = previous;
}

function scrollIntoViewForNav(el, reader) {
  const card = CARD_CLASSES.some((c) => el.classList.contains(c));
  const marginY = card ? 24 : 12;
  const marginX = card ? 32 : 16;
  for (let node = el.parentElement; node && node !== document.documentElement; node = node.parentElement) {
    const s = reader.style(node);
    const vertical = ['auto', 'scroll'].includes(s.overflowY) && node.scrollHeight > node.clientHeight + 4;
    const horizontal = ['auto', 'scroll'].includes(s.overflowX) && node.scrollWidth > node.clientWidth + 4;
    if (!vertical && !horizontal) continue;
    const box = node.getBoundingClientRect();
    const rect = el.getBoundingClientRect();
    let dy = 0;
    let dx = 0;
    if (vertical) {
      if (rect.bottom > box.bottom - marginY) dy = rect.bottom - box.bottom + marginY;
      else if (rect.top < box.top + marginY) dy = -(box.top - rect.top + marginY);
    }
    if (horizontal) {
      if (rect.right > box.right - marginX) dx = rect.right - box.right + marginX;
      else if (rect.left < box.left + marginX) dx = -(box.left - rect.left + marginX);
    }
    if (dy !== 0 || dx !== 0) {
      scrollAtOnce(node, () => {
        if (dy !== 0) node.scrollTop += dy;
        if (dx !== 0) node.scrollLeft += dx;
      });
    }
  }
}

/**
 * Gives an element the TV focus. Every layout read and scroll comes before the
 * focus classes change: a read after them would make the engine lay the page
 * out again there and then, instead of once for the next frame.
 */
export function focusElement(el, reader = createLayoutReader()) {
  if (!el) return;
  const rect = reader.rect(el);
  scrollIntoViewForNav(el, reader);
  const surface = surfaceOf(el);
  const key = surface ? itemKeyOf(el) : null;
  const scrollTop = key !== null ? reader.scrollContainerOf(el)?.scrollTop ?? 0 : 0;

  document.body.classList.add('tv-nav-active');
  if (navState.focused && navState.focused !== el) navState.focused.classList.remove('tv-focused');
  navState.focused = el;
  navState.focusedRect = rect;
  navState.focusedSurface = surface;
  navState.focusedKind = kindOf(el);
  el.classList.add('tv-focused');
  if (!el.hasAttribute('tabindex') && !FOCUSABLE_TAGS.has(el.tagName)) el.setAttribute('tabindex', '0');
  el.focus({ preventScroll: true });
  if (key !== null) navState.savedFocus.set(surface, { key, scrollTop });
}

/** Drops the focus ring; `keepMode` leaves the page in TV mode. */
export function forgetFocus({ keepMode = false } = {}) {
  if (!keepMode) document.body.classList.remove('tv-nav-active');
  navState.focused?.classList.remove('tv-focused');
  navState.focused = null;
}

/** After stick scrolling: a focused element scrolled wholly out of view no longer holds the focus. */
export function forgetOffscreenFocus() {
  const el = navState.focused;
  if (!el) return;
  const rect = el.getBoundingClientRect();
  if (rect.bottom < 0 || rect.top > window.innerHeight) forgetFocus({ keepMode: true });
}

export function hasSavedSurfaceFocus(reader = createLayoutReader()) {
  const surface = reader.currentSurface();
  return Boolean(surface && navState.savedFocus.has(surface.surface));
}

/** Focuses the saved item of the current view; when it is not rendered, scrolls its list back to where it was. */
export function restoreSurfaceFocus(reader = createLayoutReader()) {
  if (openOverlays(reader).length > 0) return false;
  const surface = reader.currentSurface();
  const saved = surface && navState.savedFocus.get(surface.surface);
  if (!saved) return false;
  const el = findByItemKey(saved.key);
  if (el && reader.isNavigable(el)) {
    focusElement(el, reader);
    return true;
  }
  const scroller = reader.surfaceScrollContainer();
  if (scroller && Math.abs(scroller.scrollTop - saved.scrollTop) > RESTORE_SCROLL_SLACK_PX) {
    scrollAtOnce(scroller, () => { scroller.scrollTop = saved.scrollTop; });
  }
  return false;
}

const DEFAULT_PREFERENCES = [
  (el) => el.classList.contains('guide-channel-info') && el.closest('.currently-playing, .selected-channel'),
  (el) => el.classList.contains('guide-channel-info'),
  (el) => ['media-card', 'movie-card', 'series-card'].some((c) => el.classList.contains(c)),
  (el) => el.classList.contains('vertical-sidebar__item'),
  (el) => el.classList.contains('sports-card') || el.classList.contains('calendar-card'),
  (el) => el.classList.contains('settings-tab-btn'),
  (el) => el.classList.contains('category-item'),
  (el) => !el.closest('.title-bar, .now-playing-bar, .vod-browse__toolbar'),
  () => true,
];

/** The view's own item first, else the most sensible candidate. */
export function focusDefault(reader = createLayoutReader()) {
  if (restoreSurfaceFocus(reader)) return true;
  const candidates = focusCandidates(reader);
  for (const prefers of DEFAULT_PREFERENCES) {
    const found = candidates.find((el) => prefers(el));
    if (found) {
      focusElement(found, reader);
      return true;
    }
  }
  return false;
}

/** Restores the view's focus, retrying while its list renders; ends with `focusDefault`. Answers a cancel. */
export function restoreFocusSoon(tries = RESTORE_TRIES) {
  let timer = null;
  const attempt = (left) => {
    timer = null;
    if (restoreSurfaceFocus()) return;
    if (left > 0 && hasSavedSurfaceFocus()) {
      timer = setTimeout(() => attempt(left - 1), RESTORE_RETRY_MS);
      return;
    }
    focusDefault();
  };
  attempt(tries - 1);
  return () => clearTimeout(timer);
}

/** Waits up to `frames` animation frames for a navigable match of `selector` and focuses it. */
export function focusWhenPresent(selector, root = document, frames = WAIT_FRAMES) {
  navState.pendingWait?.cancel();
  let frame = null;
  let left = frames;
  const wait = {
    cancel: () => {
      if (frame !== null) cancelAnimationFrame(frame);
      if (navState.pendingWait === wait) navState.pendingWait = null;
    },
  };
  const look = () => {
    frame = null;
    const reader = createLayoutReader();
    const found = [...(root.isConnected === false ? document : root).querySelectorAll(selector)].find((el) => reader.isNavigable(el));
    if (found) {
      wait.cancel();
      focusElement(found, reader);
      return;
    }
    left -= 1;
    if (left <= 0) wait.cancel();
    else frame = requestAnimationFrame(look);
  };
  navState.pendingWait = wait;
  frame = requestAnimationFrame(look);
  return wait;
}
