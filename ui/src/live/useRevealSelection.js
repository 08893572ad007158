import { useEffect, useRef } from 'react';
import { rowShowsSelection } from './selection.js';

/**
 * Brings the selection's row into view when the selection changes and when
 * the strip shows again. `reveal(index)` scrolls to the row and answers
 * whether it could; a row not listed or drawn yet (its owner closed) is
 * looked for again with the next rows.
 */
export function useRevealSelection(rows, selection, visible, reveal) {
  const revealRef = useRef(reveal);
  revealRef.current = reveal;
  const pending = useRef(true);
  const shownSelection = useRef(selection);
  useEffect(() => {
    if (shownSelection.current !== selection) {
      shownSelection.current = selection;
      pending.current = true;
    }
    if (!visible) {
      pending.current = true;
      return;
    }
    if (!pending.current) return;
    const index = rows.findIndex((row) => rowShowsSelection(row, selection));
    if (index >= 0 && revealRef.current(index)) pending.current = false;
  }, [rows, selection, visible]);
}
