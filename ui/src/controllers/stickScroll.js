// Scrolling with a stick: the dialog's body when one is open, else the
// nearest scroller around the focus, else the view's list, else the page.
import { forgetOffscreenFocus, navState, topOverlay } from '../navigation/index.js';

const MAX_STEP_PX = 22;
const DIALOG_BODIES = '.settings-tab-content, .movie-detail__scroll, .series-detail__scroll, .stremio-detail-body, '
  + '.game-detail-content, [data-virtuoso-scroller]';
const VIEW_SCROLLERS = '.nuvio-main, .stremio-home, .stremio-main, .vod-page__home, .vod-browse__grid-scroll, '
  + '.local-grid-scroll, .guide-channels, .sports-hub, .dvr-dashboard, .tv-calendar-page, .channel-panel, .epg-content';

/** One axis past the dead zone, as pixels of one frame's scroll. */
export function stickAmount(value, deadzone) {
  const v = Number(value) || 0;
  if (Math.abs(v) <= deadzone) return 0;
  return Math.sign(v) * ((Math.abs(v) - deadzone) / (1 - deadzone)) ** 1.6 * MAX_STEP_PX;
}

function scrollTargets() {
  const targets = [];
  for (let node = navState.focused?.parentElement; node && node !== document.documentElement; node = node.parentElement) {
    const s = getComputedStyle(node);
    if (['auto', 'scroll'].includes(s.overflowY) || ['auto', 'scroll'].includes(s.overflowX)) targets.push(node);
  }
  const view = document.querySelector(VIEW_SCROLLERS);
  if (view) targets.push(view);
  if (document.scrollingElement) targets.push(document.scrollingElement);
  return targets;
}

export function stickScroll(x, y, deadzone) {
  const dx = stickAmount(x, deadzone);
  const dy = stickAmount(y, deadzone);
  if (dx === 0 && dy === 0) return;
  const dialog = topOverlay();
  if (dialog) {
    const target = dialog.querySelector(DIALOG_BODIES) ?? dialog;
    target.scrollBy({ left: dx, top: dy, behavior: 'instant' });
  } else {
    const targets = scrollTargets();
    const vertical = targets.find((el) => el.scrollHeight > el.clientHeight + 4);
    const horizontal = targets.find((el) => el.scrollWidth > el.clientWidth + 4);
    if (dy !== 0 && vertical) vertical.scrollBy({ top: dy, behavior: 'instant' });
    if (dx !== 0 && horizontal) horizontal.scrollBy({ left: dx, behavior: 'instant' });
  }
  forgetOffscreenFocus();
}
