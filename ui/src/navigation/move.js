// Moving the TV focus one step in a direction.
import {
  createLayoutReader, hasRoom, intersectsViewport, isNonEmpty, isVerticallyScrollable,
} from './layout.js';
import { candidateElements, focusCandidates } from './candidates.js';
import { focusDefault, focusElement, focusWhenPresent } from './focus.js';
import { ElementPlace, createPresence } from './place.js';
import { centreOf, directionalDistance, pickFromPoint, pickTarget } from './scoring.js';
import { enterJellyfinFrame } from './jellyfin.js';
import { KIND_SELECTORS, navState } from './state.js';
import { NAV_CHROME_SELECTOR } from './selectors.js';

const SCROLL_STEP_PX = 180;
const DENIED_MS = 300;

const isNavChrome = (el) => el.closest(NAV_CHROME_SELECTOR) !== null;

function reachesIntoContainer(el, rect, reader, px) {
  const container = reader.scrollContainerOf(el);
  if (!container) return true;
  const box = container.getBoundingClientRect();
  return rect.bottom > box.top + px && rect.top < box.bottom - px;
}

export function signalFocusDenied() {
  const el = navState.focused;
  if (!el) return;
  el.classList.add('tv-focus-denied');
  setTimeout(() => el.classList.remove('tv-focus-denied'), DENIED_MS);
}

/** Scrolls the focused element's scroller (else the view's) by one step; answers whether it scrolled. */
export function scrollStep(direction, reader = createLayoutReader()) {
  if (direction !== 'up' && direction !== 'down') return false;
  const delta = direction === 'down' ? SCROLL_STEP_PX : -SCROLL_STEP_PX;
  const scroll = (node) => {
    const previous = node.style.scrollBehavior;
    node.style.scrollBehavior = 'auto';
    node.scrollTop += delta;
    node.style.scrollBehavior = previous;
    return true;
  };
  for (let node = navState.focused?.parentElement; node && node !== document.documentElement; node = node.parentElement) {
    if (['auto', 'scroll', 'overlay'].includes(reader.style(node).overflowY) && isVerticallyScrollable(node) && hasRoom(node, direction)) {
      return scroll(node);
    }
  }
  const surface = reader.surfaceScrollContainer();
  if (surface && isVerticallyScrollable(surface) && hasRoom(surface, direction)) return scroll(surface);
  return false;
}

function moveFromViewportCentre(direction, reader) {
  let candidates = focusCandidates(reader).filter((el) => !isNavChrome(el));
  const surface = reader.currentSurface();
  const sameSurface = surface && navState.focusedSurface === surface.surface;
  const kindSelector = KIND_SELECTORS[navState.focusedKind];
  if (sameSurface && kindSelector) {
    const ofKind = candidates.filter((el) => el.matches(kindSelector));
    if (ofKind.length > 0) candidates = ofKind;
  }
  if (candidates.length === 0) return scrollStep(direction, reader);
  const last = navState.focusedRect;
  const origin = last && isNonEmpty(last) && sameSurface
    ? centreOf(last) : { x: window.innerWidth / 2, y: window.innerHeight / 2 };
  const places = candidates.map((el) => ({ rect: reader.rect(el) }));
  const best = pickFromPoint(direction, origin, places);
  if (best < 0) return scrollStep(direction, reader);
  focusElement(candidates[best], reader);
  return true;
}

// From no usable element: the first (or last) visible item, else from the viewport's centre.
function focusFromScratch(direction, candidates, reader) {
  const forward = direction === 'down' || direction === 'right';
  const visible = candidates
    .map((el) => ({ el, rect: reader.rect(el) }))
    .filter(({ rect }) => isNonEmpty(rect) && intersectsViewport(rect));
  const within = visible.filter(({ el, rect }) => !isNavChrome(el) && reachesIntoContainer(el, rect, reader, 8));
  for (const list of [within, visible]) {
    if (list.length === 0) continue;
    const sorted = [...list].sort((a, b) => a.rect.top - b.rect.top);
    focusElement((forward ? sorted[0] : sorted[sorted.length - 1]).el, reader);
    return true;
  }
  if (!moveFromViewportCentre(direction, reader)) focusDefault(reader);
  return true;
}

const indexOf = (el) => {
  const value = el?.getAttribute('data-index');
  const index = value === null || value === undefined || value.trim() === '' ? NaN : Number(value);
  return Number.isInteger(index) && index >= 0 ? index : null;
};

// Up and down inside a virtual grid or the guide's channel list, by item index.
function indexStep(direction, card, { selector, surface, columns }, reader) {
  const index = indexOf(card);
  if (index === null) return false;
  const container = reader.scrollContainerOf(card) ?? document;
  const target = index + (direction === 'down' ? columns : -columns);
  const found = target >= 0 ? container.querySelector(`${selector}[data-index="${target}"]`) : null;
  if (found) {
    focusElement(found, reader);
    return true;
  }
  if (target < 0) return false;
  window.dispatchEvent(new CustomEvent('kemra:spatial-scroll-to-index', { detail: { surface, index: target } }));
  focusWhenPresent(`${selector}[data-index="${target}"]`, container);
  return true;
}

function gridColumns(card, reader) {
  const container = reader.scrollContainerOf(card) ?? document;
  const top = reader.rect(card).top;
  const inRow = [...container.querySelectorAll('.media-card')].filter((el) => Math.abs(reader.rect(el).top - top) <= 10).length;
  return Math.max(1, inRow);
}

/** One step of the TV focus; answers whether the step was handled. */
export function moveFocus(direction) {
  if (navState.pendingWait) return true;
  const reader = createLayoutReader();
  const active = document.activeElement && document.activeElement !== document.body ? document.activeElement : null;
  const current = active ?? navState.focused;
  // Visibility is asked of the current element now and of the others only
  // when one would be the target; the rectangles are read once for all.
  const elements = candidateElements(reader);
  const currentRect = current ? reader.rect(current) : null;
  const usable = current && elements.includes(current) && isNonEmpty(currentRect) && reader.isShown(current)
    && intersectsViewport(currentRect) && reachesIntoContainer(current, currentRect, reader, 8);
  if (!usable) {
    const candidates = reader.navigableOf(elements);
    if (candidates.length === 0) return false;
    return focusFromScratch(direction, candidates, reader);
  }

  const vertical = direction === 'up' || direction === 'down';
  if (direction === 'down' && current.closest('.jellyfin-toolbar') && document.querySelector('.jellyfin-embed-host')) {
    return enterJellyfinFrame(current);
  }
  const card = current.closest('.media-card');
  if (vertical && card && indexOf(card) !== null) {
    const columns = gridColumns(card, reader);
    if (indexStep(direction, card, { selector: '.media-card', surface: 'vod-grid', columns }, reader)) return true;
  }
  if (vertical && current.classList.contains('guide-channel-info') && indexOf(current) !== null) {
    if (indexStep(direction, current, { selector: '.guide-channel-info', surface: 'channel-list', columns: 1 }, reader)) return true;
  }

  const inner = vertical ? reader.innerScrollAncestor(current) : null;
  const present = createPresence();
  const from = new ElementPlace(current, currentRect, inner, present);
  // Only what lies in the direction can be the target, so the rest gets no
  // place. Rectangles go straight into the places, not through the reader's
  // memo: keying thousands of elements in a map costs more than the reads.
  const origin = centreOf(currentRect);
  const places = [];
  for (const el of elements) {
    if (el === current) continue;
    const rect = el.getBoundingClientRect();
    if (!isNonEmpty(rect)) continue;
    const centre = centreOf(rect);
    if (directionalDistance(direction, centre.x - origin.x, centre.y - origin.y)) places.push(new ElementPlace(el, rect, inner, present));
  }
  const ctx = {
    playlistsView: [...document.querySelectorAll('.playlists-view')].some((el) => reader.isNavigable(el)),
    cardScrollTop: card ? reader.scrollContainerOf(card)?.scrollTop ?? 0 : 0,
    inner: inner ? { rect: inner.getBoundingClientRect(), room: { up: hasRoom(inner, 'up'), down: hasRoom(inner, 'down') } } : null,
  };
  const best = pickTarget(direction, from, places, ctx, (to) => reader.isShown(to.el));
  if (best >= 0) {
    focusElement(places[best].el, reader);
    return true;
  }
  if (scrollStep(direction, reader)) return true;
  const host = document.querySelector('.jellyfin-embed-host');
  if (direction === 'down' && host && reader.isNavigable(host)) return enterJellyfinFrame(current);
  signalFocusDenied();
  return false;
}
