// Keeps the playing channel in view in a widget's list without fighting the
// user: a scroll of their own is remembered and returned to.

/** How close to a position this rule set a scroll event may land and still count as the rule's own. */
export const OWN_SCROLL_TOLERANCE_PX = 1;

/**
 * One run of the rule. `input`: `changed` (the channel changed since the last
 * run), `remembered` (the user's scroll position or null), `userScrolled`,
 * `maxOffset`, `row` ({top, height} of the playing row, null when it is not in
 * the list), `scrollTop`, `listHeight`, `nearEnd` (the row is among the last
 * three of a list of more than three). Answers `target` (where to scroll, null
 * to leave the list alone) and the user-scroll state to keep.
 */
export function keepVisibleStep({
  changed, remembered = null, userScrolled = false, maxOffset, row, scrollTop, listHeight, nearEnd = false,
}) {
  const clamp = (value) => Math.min(Math.max(value, 0), Math.max(maxOffset, 0));
  const kept = { userScrolled, remembered };
  if (!row) {
    if (changed) return { target: null, userScrolled: false, remembered: null };
    return { target: userScrolled && remembered !== null ? clamp(remembered) : null, ...kept };
  }
  const half = Math.max(0, Math.floor((listHeight - row.height) / 2));
  const centred = clamp(row.top - half);
  if (changed) return { target: nearEnd ? clamp(maxOffset) : centred, userScrolled: false, remembered: null };
  if (nearEnd) return { target: clamp(maxOffset), ...kept };
  if (userScrolled && remembered !== null) return { target: clamp(remembered), ...kept };
  const visible = row.top >= scrollTop && row.top + row.height <= scrollTop + listHeight;
  return { target: visible ? null : centred, ...kept };
}

/** Whether a change of the list's content runs the rule. */
export const runsOnContentChange = ({ userScrolled, nearEnd }) => !userScrolled || nearEnd;

/** Whether a scroll event is the user's, not the landing of a position the rule set. */
export const isUserScroll = (scrollTop, setByRule) => setByRule === null
  || Math.abs(scrollTop - setByRule) > OWN_SCROLL_TOLERANCE_PX;

/** Whether a row index is among the last three of a list of more than three. */
export const isNearEnd = (index, count) => count > 3 && index >= count - 3;
