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

// What never takes the focus itself, matched by the engine inside the one
// candidate query rather than by a script test per element.
const EXCLUDED_REGIONS = ['.title-bar-search-integrated', '.title-bar-search-history'];
const BUTTON_LIKE = 'button, div[role="button"]';
const EXCLUDED = [
  '[data-virtuoso-scroller]', ...VIRTUAL_SCROLLER_CLASSES.map((c) => `.${c}`), ...TITLE_SEARCH_CLASSES.map((c) => `.${c}`),
  '.stremio-hero-indicator-dot', ...EXCLUDED_REGIONS, ...EXCLUDED_REGIONS.map((region) => `${region} *`),
  `:is(${BUTTON_LIKE}):is(.slg-inline-close-btn, ${WHOLE_CARD_SELECTOR.split(', ').map((card) => `${card} *`).join(', ')})`,
];
const CANDIDATE_QUERY = `:is(${NAV_FOCUSABLE_SELECTOR}):not(${EXCLUDED.join(', ')})`;
// Focusable non-controls that scroll are lists, not items; the few elements
// that could be one are found by the same query.
const MAYBE_SCROLLER_QUERY = `${CANDIDATE_QUERY}:is([tabindex], [role]):not(${[...CONTROL_TAGS].join(', ').toLowerCase()})`;

const isScrolling = (el) => isVerticallyScrollable(el) || isHorizontallyScrollable(el);

/** The focusable elements of the top overlay, else of the page, in document order; not yet checked for visibility. */
export function candidateElements(reader = createLayoutReader()) {
  const root = topOverlay(reader) ?? document;
  const found = [...root.querySelectorAll(CANDIDATE_QUERY)];
  const scrollers = [...root.querySelectorAll(MAYBE_SCROLLER_QUERY)].filter(isScrolling);
  if (scrollers.length === 0) return found;
  const skip = new Set(scrollers);
  return found.filter((el) => !skip.has(el));
}

/** Every focusable, navigable element of the top overlay, else of the page, in document order. */
export function focusCandidates(reader = createLayoutReader()) {
  return reader.navigableOf(candidateElements(reader));
}
