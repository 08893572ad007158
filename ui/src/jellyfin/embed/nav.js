// Spatial navigation inside the server's page: a focus ring moved by the
// remote's direction presses, select and back, and the hand-back to Kemra.
import { sendCommand } from './invoke.js';

export const CANDIDATE_SELECTOR = [
  'button', 'a[href]', 'input:not([type="hidden"])', 'select', 'textarea',
  '[tabindex]:not([tabindex="-1"])', '[role="button"]',
  '.card', '.cardBox', '.cardScalable', '.cardContent', '.listItem', '.listItem-button',
  '.emby-button', '.paper-icon-button-light', '.navMenuOption', '.headerButton', '.sectionTitleButton', '.emby-tab-button',
].join(', ');
export const FOCUS_CLASS = 'kemra-tv-focus';
export const MIN_OFFSET_PX = 4;
export const CROSS_WEIGHT = 2.5;
const EDGE_SLACK_PX = 100;
const SCROLLED_PX = 20;
const SCROLL_STEP_PX = 200;
const SCROLLABLE_SLACK_PX = 10;

const FOCUS_STYLE = `.${FOCUS_CLASS} {
  outline: 3px solid #00a4dc !important;
  outline-offset: 3px !important;
  box-shadow: 0 0 16px rgba(0, 164, 220, 0.7) !important;
  transform: scale(1.02) !important;
  transition: transform 0.12s ease, outline 0.12s ease !important;
  z-index: 9999 !important;
}
.${FOCUS_CLASS} * { outline: none !important; }`;

function isVisible(win, element, box = element.getBoundingClientRect()) {
  if (!(box.width > 0) || !(box.height > 0)) return false;
  if (box.bottom < -EDGE_SLACK_PX || box.top > win.innerHeight + EDGE_SLACK_PX) return false;
  if (box.right < -EDGE_SLACK_PX || box.left > win.innerWidth + EDGE_SLACK_PX) return false;
  const style = win.getComputedStyle(element);
  return style.display !== 'none' && style.visibility !== 'hidden' && style.opacity !== '0';
}

/**
 * The stops of the page in document order: each card or list item once,
 * however many buttons it holds. With `boxes`, the box read for each stop is
 * kept there, so that the step that follows reads no box twice.
 */
export function getCandidates(win, boxes = new Map()) {
  const list = [];
  const judged = new Set();
  let lastStop = null;
  for (const element of win.document.querySelectorAll(CANDIDATE_SELECTOR)) {
    // A card's buttons stand for the card and follow it in document order:
    // once the card is judged, they need no reading.
    if (lastStop && lastStop.contains(element)) continue;
    const target = element.closest('.card, .listItem') ?? element;
    if (judged.has(target)) continue;
    if (element.disabled || element.getAttribute('aria-hidden') === 'true') continue;
    if (target !== element && !isVisible(win, element)) continue;
    judged.add(target);
    if (target !== element || target.matches('.card, .listItem')) lastStop = target;
    const box = target.getBoundingClientRect();
    if (!isVisible(win, target, box)) continue;
    boxes.set(target, box);
    list.push(target);
  }
  return list;
}

const centre = (box) => ({ x: box.left + box.width / 2, y: box.top + box.height / 2 });

/**
 * The candidate a direction press moves to: along the direction first, with
 * the offset across it weighing 2.5 times; null when none lies that way.
 * `boxOf` reads a box (the elements' own by default).
 */
export function findBest(current, candidates, direction, { boxOf = (el) => el.getBoundingClientRect(), visible = () => true } = {}) {
  if (!current || !visible(current)) {
    const sorted = candidates.map((el, order) => ({ el, box: boxOf(el), order }))
      .sort((a, b) => a.box.top - b.box.top || a.box.left - b.box.left || a.order - b.order);
    return sorted[0]?.el ?? null;
  }
  const from = centre(boxOf(current));
  let best = null;
  let bestScore = Infinity;
  for (const candidate of candidates) {
    if (candidate === current) continue;
    const to = centre(boxOf(candidate));
    const dx = to.x - from.x;
    const dy = to.y - from.y;
    let primary;
    let secondary;
    if (direction === 'right' && dx > MIN_OFFSET_PX) [primary, secondary] = [dx, Math.abs(dy)];
    else if (direction === 'left' && dx < -MIN_OFFSET_PX) [primary, secondary] = [-dx, Math.abs(dy)];
    else if (direction === 'down' && dy > MIN_OFFSET_PX) [primary, secondary] = [dy, Math.abs(dx)];
    else if (direction === 'up' && dy < -MIN_OFFSET_PX) [primary, secondary] = [-dy, Math.abs(dx)];
    else continue;
    const score = primary + CROSS_WEIGHT * secondary;
    if (score < bestScore) {
      bestScore = score;
      best = candidate;
    }
  }
  return best;
}

export function createNavigation(win) {
  const doc = win.document;
  let focused = null;
  let styled = false;

  function ensureStyle() {
    if (styled || doc.getElementById('kemra-spatial-styles')) {
      styled = true;
      return;
    }
    const style = doc.createElement('style');
    style.id = 'kemra-spatial-styles';
    style.textContent = FOCUS_STYLE;
    (doc.head ?? doc.documentElement).appendChild(style);
    styled = true;
  }

  const signal = (kind, direction) => sendCommand(win, 'jellyfin_embed_focus_signal', { kind, direction });

  function applyFocus(element) {
    ensureStyle();
    if (focused && focused !== element) focused.classList.remove(FOCUS_CLASS);
    focused = element;
    element.classList.add(FOCUS_CLASS);
    try {
      element.focus({ preventScroll: true });
    } catch {
      // Some elements take no focus; the ring still shows.
    }
    try {
      element.scrollIntoView?.({ block: 'nearest', inline: 'nearest', behavior: 'smooth' });
    } catch {
      // Scrolling is a courtesy.
    }
  }

  function clearFocus() {
    if (!focused) return;
    focused.classList.remove(FOCUS_CLASS);
    try {
      focused.blur();
    } catch {
      // Nothing to blur.
    }
    focused = null;
  }

  function handBack(direction = 'up') {
    clearFocus();
    signal('blur', direction);
  }

  function scrolledDown() {
    return (win.scrollY || 0) > SCROLLED_PX || (doc.scrollingElement?.scrollTop || 0) > SCROLLED_PX;
  }

  function handleDir(direction) {
    ensureStyle();
    const boxes = new Map();
    const candidates = getCandidates(win, boxes);
    if (candidates.length === 0) {
      if (direction === 'up') handBack('up');
      return;
    }
    if (focused && !focused.isConnected) focused = null;
    const boxOf = (el) => boxes.get(el) ?? el.getBoundingClientRect();
    const next = findBest(focused, candidates, direction, { boxOf, visible: (el) => boxes.has(el) || isVisible(win, el) });
    if (next) {
      applyFocus(next);
      return;
    }
    try {
      if (direction === 'up') {
        if (scrolledDown()) win.scrollBy({ top: -SCROLL_STEP_PX, behavior: 'smooth' });
        else handBack('up');
      } else if (direction === 'down') {
        win.scrollBy({ top: SCROLL_STEP_PX, behavior: 'smooth' });
      } else if (focused) {
        for (let el = focused.parentElement; el && el !== doc.body; el = el.parentElement) {
          if (el.scrollWidth - el.clientWidth > SCROLLABLE_SLACK_PX) {
            el.scrollBy({ left: direction === 'right' ? SCROLL_STEP_PX : -SCROLL_STEP_PX, behavior: 'smooth' });
            break;
          }
        }
      }
    } catch {
      // A failed scroll leaves the page where it is.
    }
  }

  function handleSelect() {
    if (!focused) {
      handleDir('down');
      return;
    }
    const target = focused.querySelector('button, a, input, select, textarea') ?? focused;
    try {
      target.click();
    } catch {
      focused.click();
    }
    if (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA') {
      for (const type of ['keydown', 'keyup']) {
        target.dispatchEvent(new win.KeyboardEvent(type, { key: 'Enter', code: 'Enter', keyCode: 13, which: 13, bubbles: true }));
      }
    }
  }

  function handleBack() {
    const dialog = doc.querySelector('.dialogContainer:not(.hide), .actionSheet:not(.hide), .mainDrawer-open');
    const close = dialog?.querySelector('.button-close, [data-action="close"], .btnCancel');
    if (close) {
      close.click();
      return;
    }
    const back = [...doc.querySelectorAll('.headerBackButton:not(.hide), button[data-action="back"]')].find((el) => isVisible(win, el));
    if (back) {
      back.click();
      return;
    }
    const hash = win.location.hash;
    if (win.history.length > 1 && hash !== '' && hash !== '#/home') {
      win.history.back();
      return;
    }
    handBack('back');
  }

  function nav(action) {
    try {
      if (action === 'enter') {
        if (focused) handleDir('down');
        else {
          ensureStyle();
          const first = getCandidates(win)[0];
          if (first) applyFocus(first);
        }
      } else if (['down', 'up', 'left', 'right'].includes(action)) handleDir(action);
      else if (action === 'select') handleSelect();
      else if (action === 'back') handleBack();
      else if (action === 'blur') clearFocus();
    } catch {
      // A press that fails changes nothing.
    }
  }

  /** Follows the page's own focus changes and pointer presses; answers the function that stops it. */
  function install() {
    const onFocusIn = (event) => {
      const target = event.target;
      if (!target || target === doc.body || !target.closest) return;
      const ring = target.closest('.card, .listItem') ?? target;
      if (ring === focused) return;
      try {
        if (isVisible(win, ring)) {
          ensureStyle();
          if (focused && focused !== ring) focused.classList.remove(FOCUS_CLASS);
          focused = ring;
          ring.classList.add(FOCUS_CLASS);
        }
      } catch {
        // The ring keeps its place.
      }
    };
    const onPointerDown = () => signal('focus', null);
    doc.addEventListener('focusin', onFocusIn, true);
    doc.addEventListener('pointerdown', onPointerDown, true);
    return () => {
      doc.removeEventListener('focusin', onFocusIn, true);
      doc.removeEventListener('pointerdown', onPointerDown, true);
    };
  }

  return { nav, install, handleDir, handleSelect, handleBack, get focused() { return focused; } };
}
