import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import VirtualList from '../kit/VirtualList.jsx';
import SidebarRow from './SidebarRow.jsx';
import { computeStickyPins, estimateRowHeight } from './rows.js';
import { rowShowsSelection } from './selection.js';

const OVERSCAN = 8;
const MEASURE_SLACK_PX = 0.5;

/** Drawn rows' measurements by key; the old map stays unless a row came, went or moved. */
function remeasured(previous, next) {
  if (previous.size !== next.size) return next;
  for (const [key, box] of next) {
    const old = previous.get(key);
    if (!old || Math.abs(old.start - box.start) > MEASURE_SLACK_PX || Math.abs(old.size - box.size) > MEASURE_SLACK_PX) {
      return next;
    }
  }
  return previous;
}

/**
 * The strip's tree in the virtual list: only rows near the view are drawn,
 * and the section's header, pinned entries and open folder header stay
 * stuck at the top in an overlay while the list scrolls.
 */
export default function VirtualizedCategoryList({
  rows, selection, visible, scrollRef, actions, dragEnabled, drag,
}) {
  const listRef = useRef(null);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const [scrollOffset, setScrollOffset] = useState(0);
  const [measured, setMeasured] = useState(() => new Map());

  useEffect(() => {
    const area = scrollRef.current;
    if (!area) return undefined;
    const onScroll = () => setScrollOffset(area.scrollTop);
    onScroll();
    area.addEventListener('scroll', onScroll, { passive: true });
    return () => area.removeEventListener('scroll', onScroll);
  }, [scrollRef]);

  const onVirtualItemsChange = useCallback((items) => {
    const next = new Map();
    for (const { index, start, size } of items) {
      const row = rowsRef.current[index];
      if (row) next.set(row.key, { start, size });
    }
    setMeasured((previous) => remeasured(previous, next));
  }, []);

  const pins = useMemo(
    () => computeStickyPins(rows, estimateRowHeight, scrollOffset, measured),
    [rows, scrollOffset, measured],
  );
  const stuck = useMemo(() => new Set(pins.map((pin) => pin.row.key)), [pins]);

  // The selection's row is brought into view when it changes and when the
  // strip shows again; a row not listed yet (its owner closed) is looked for
  // again with the next rows.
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
    if (index < 0) return;
    pending.current = false;
    listRef.current?.scrollToIndex({ index, align: 'auto' });
  }, [rows, selection, visible]);

  const drawRow = (row, extra) => (
    <SidebarRow
      row={row}
      selected={rowShowsSelection(row, selection)}
      actions={actions}
      dragEnabled={dragEnabled}
      dragging={drag.activeKey === row.key}
      mark={drag.markOf(row)}
      {...extra}
    />
  );

  return (
    <>
      {pins.length > 0 && (
        <div className="sidebar-sticky-overlay">
          {pins.map((pin) => (
            <div key={pin.row.key} className="sidebar-sticky-pin" style={{ top: `${pin.top}px`, zIndex: pin.zIndex }}>
              {drawRow(pin.row)}
            </div>
          ))}
        </div>
      )}
      <VirtualList
        ref={listRef}
        items={rows}
        scrollRef={scrollRef}
        getKey={(row) => row.key}
        estimateItemHeight={(index) => estimateRowHeight(rowsRef.current[index])}
        overscan={OVERSCAN}
        className="virtualized-sidebar"
        onVirtualItemsChange={onVirtualItemsChange}
        renderItem={(row) => (stuck.has(row.key)
          ? <div className="sidebar-row-spacer" style={{ height: `${measured.get(row.key)?.size ?? estimateRowHeight(row)}px` }} />
          : drawRow(row))}
      />
    </>
  );
}
