// "select" clicks the focused item (or the control inside it); "back" leaves
// a field, closes the top dialog or asks the app root to go back.
import { createLayoutReader } from './layout.js';
import { openOverlays, topOverlay } from './candidates.js';
import { focusDefault, focusElement } from './focus.js';
import { navState } from './state.js';
import { CLOSE_CONTROL_SELECTOR, NAV_FOCUSABLE_SELECTOR } from './selectors.js';

const NOT_FAVOURITE = 'button:not(.favorite-btn):not(.fav-btn):not([aria-label*="favorite" i])';
const WHOLE_CARDS = ['playlist-card', 'local-card__poster-wrap', 'stremio-detail-stream-card', 'series-detail__episode-card', 'lgm-card'];
const SELF_CLICKING = ['guide-channel-info', 'guide-channel-row', 'channel-item', 'movie-card', 'series-card', 'sports-card',
  'program-block', ...WHOLE_CARDS];
const CONTROL_TAGS = new Set(['BUTTON', 'INPUT', 'A']);
const OVERLAY_CHECK_MS = 60;
const OVERLAY_CHECKS = 5;
const CHANNEL_AFTER_CATEGORY_MS = 150;
const CARD_AFTER_RAIL_MS = 120;

const hasAny = (el, classes) => classes.some((c) => el.classList.contains(c));

function clickTarget(current) {
  const container = current.classList.contains('sortable-sidebar-item')
    || (current.tagName === 'DIV' && !hasAny(current, WHOLE_CARDS) && current.querySelector('button'));
  if (container) {
    return current.querySelector(`button.category-item, button.category-folder-header, ${NOT_FAVOURITE}, a, input`) ?? current;
  }
  if (CONTROL_TAGS.has(current.tagName) || hasAny(current, SELF_CLICKING)) return current;
  return current.querySelector(`${NOT_FAVOURITE}, a, input, [role="button"]:not(.favorite-btn)`) ?? current;
}

function focusFirstLater(selector, ms) {
  setTimeout(() => {
    const reader = createLayoutReader();
    const found = [...document.querySelectorAll(selector)].find((el) => reader.isNavigable(el));
    if (found) focusElement(found, reader);
  }, ms);
}

// A click that opened a dialog moves the focus into it once it is drawn.
function followNewOverlay(before) {
  let checks = 0;
  const check = () => {
    const reader = createLayoutReader();
    if (openOverlays(reader).length > before) {
      const overlay = topOverlay(reader);
      const first = overlay && [...overlay.querySelectorAll(NAV_FOCUSABLE_SELECTOR)].find((el) => reader.isNavigable(el));
      if (first) focusElement(first, reader);
      return;
    }
    checks += 1;
    if (checks < OVERLAY_CHECKS) setTimeout(check, OVERLAY_CHECK_MS);
  };
  setTimeout(check, OVERLAY_CHECK_MS);
}

export function selectFocused() {
  const active = document.activeElement && document.activeElement !== document.body ? document.activeElement : null;
  const current = active ?? navState.focused;
  if (!current || current === document.body) {
    focusDefault();
    return true;
  }
  const target = clickTarget(current);
  const before = openOverlays().length;
  target.click();
  const headers = (el) => hasAny(el, ['category-source-header', 'category-folder-header']);
  const category = current.classList.contains('category-item') || target.classList.contains('category-item')
    || current.classList.contains('sortable-sidebar-item') || current.closest('.category-strip-scrollable, .category-strip-top');
  if (category && !headers(current) && !headers(target)) {
    focusFirstLater('.guide-channel-info, .channel-item, .channel-card', CHANNEL_AFTER_CATEGORY_MS);
  }
  if (current.closest('.alphabet-rail')) {
    focusFirstLater('.vod-browse__grid .media-card, .local-grid .media-card, .media-card, .local-card__poster-wrap', CARD_AFTER_RAIL_MS);
  }
  followNewOverlay(before);
  return true;
}

export function goBack() {
  const active = document.activeElement;
  if (active && (active.tagName === 'INPUT' || active.tagName === 'TEXTAREA')) {
    active.blur();
    return true;
  }
  const reader = createLayoutReader();
  const overlay = topOverlay(reader);
  const close = overlay?.querySelector(CLOSE_CONTROL_SELECTOR);
  if (close && reader.isNavigable(close)) {
    close.click();
    return true;
  }
  const menu = [...document.querySelectorAll('.slg-team-play-menu')].find((el) => reader.isNavigable(el));
  if (menu) {
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    return true;
  }
  window.dispatchEvent(new CustomEvent('kemra:navigate-view', { detail: { view: 'back' } }));
  return true;
}

