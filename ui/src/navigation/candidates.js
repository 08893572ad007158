// What may take the TV focus now: the open overlays and the candidates inside
// the top one, else in the whole page.
import { createLayoutReader, isHorizontallyScrollable, isVerticallyScrollable } from './layout.js';
import { effectiveZIndex, pickTopOverlay } from './scoring.js';
import {
  NAV_FOCUSABLE_SELECTOR, NAV_OVERLAY_SELECTOR, VIRTUAL_SCROLLER_CLASSES, WHOLE_CARD_SELECTOR,
} from './selectors.js';

const OVERLAY_QUERY = `${NAV_OVERLAY_SELECTOR}, [class*="-modal"]`;
const CONTROL_TAGS = new Set(['BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'A']);
const TITLE_SEARCH_CLASSES = ['title-bar-search-input', 'title-bar-search-clear', 'title-bar-advanced-search-btn'];

const isOverlay = (el) => el.matches(NAV_OVERLAY_SELECTOR) || [...el.classList].some((c) => c.endsWith('-modal'));

/** Open overlays, in reverse document order. */
export function openOverlays(reader = createLayoutReader()) {
  return [...document.querySelectorAll(OVERLAY_QUERY)].filter((el) => isOverlay(el) && reader.isNavigable(el)).reverse();
}

export function topOverlay(reader = createLayoutReader()) {
  const open = openOverlays(reader);
  if (open.length <= 1) return open[0] ?? null;
  const entries = open.reverse().map((element) => {
    const values = [];
    for (let node = element; node && node.nodeType === 1; node = node.parentElement) values.push(reader.style(node).zIndex);
    return { element, zIndex: effectiveZIndex(values) };
  });
  return pickTopOverlay(entries).element;
}

// Regions whose elements never take the focus themselves; looked up once per
// pass, since most pages have none of them.
const EXCLUDED_REGIONS = '.title-bar-search-integrated, .title-bar-search-history';

function exclusionsOf(root) {
  const present = (selector) => root.querySelector(selector) !== null;
  const anyRegion = present(EXCLUDED_REGIONS);
  const anyWholeCard = present(WHOLE_CARD_SELECTOR);
  return (el) => {
    if (el.hasAttribute('data-virtuoso-scroller') || VIRTUAL_SCROLLER_CLASSES.some((c) => el.classList.contains(c))) return true;
    if (!CONTROL_TAGS.has(el.tagName) && (el.hasAttribute('tabindex') || el.hasAttribute('role'))
      && (isVerticallyScrollable(el) || isHorizontallyScrollable(el))) return true;
    if (TITLE_SEARCH_CLASSES.some((c) => el.classList.contains(c)) || el.classList.contains('stremio-hero-indicator-dot')) return true;
    if (anyRegion && el.closest(EXCLUDED_REGIONS)) return true;
    const buttonLike = el.tagName === 'BUTTON' || (el.tagName === 'DIV' && el.getAttribute('role') === 'button');
    return buttonLike && (el.classList.contains('slg-inline-close-btn') || (anyWholeCard && Boolean(el.parentElement?.closest(WHOLE_CARD_SELECTOR))));
  };
}

/** Every focusable, navigable element of the top overlay, else of the page, in document order. */
export function focusCandidates(reader = createLayoutReader()) {
  const root = topOverlay(reader) ?? document;
  const excluded = exclusionsOf(root);
  return reader.navigableOf([...root.querySelectorAll(NAV_FOCUSABLE_SELECTOR)].filter((el) => !excluded(el)));
}
