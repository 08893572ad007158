// The guide's rows as the TV focus sees them: the app root asks, after the
// guide opens, whether a text field holds the keyboard and whether the playing
// (else the selected) row has the focus, and gives it to that row.
import { focusElement } from './focus.js';
import { createLayoutReader } from './layout.js';
import { navState } from './state.js';

const GUIDE_ROW_INFO = '.guide-channel-row.currently-playing .guide-channel-info, .guide-channel-row.selected .guide-channel-info';

const isTextField = (el) => Boolean(el && (el.isContentEditable || el.tagName === 'TEXTAREA'
  || (el.tagName === 'INPUT' && !['button', 'checkbox', 'radio', 'range', 'submit'].includes(el.type))));

/** Whether a text field holds the keyboard. */
export const textFieldHasFocus = () => isTextField(document.activeElement);

/** Whether the playing or the selected guide row has the focus. */
export const isGuideRowFocused = () => Boolean(navState.focused?.isConnected && navState.focused.matches(GUIDE_ROW_INFO));

/** Focuses the playing guide row, else the selected one; answers whether one took it. */
export function focusGuideRow() {
  const reader = createLayoutReader();
  const playing = [...document.querySelectorAll('.guide-channel-row.currently-playing .guide-channel-info')];
  const selected = [...document.querySelectorAll('.guide-channel-row.selected .guide-channel-info')];
  const row = [...playing, ...selected].find((el) => reader.isNavigable(el));
  if (!row) return false;
  focusElement(row, reader);
  return true;
}

/**
 * Whether the row to focus may still come: the guide shows no settled empty
 * state. Its rows may be drawn but not yet reachable (the view still fading in).
 */
export const guideRowsPending = () => !document.querySelector('.guide-empty-state:not([data-loading])');
