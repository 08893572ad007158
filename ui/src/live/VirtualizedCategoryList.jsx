import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import VirtualList from '../kit/VirtualList.jsx';
import SidebarRow from './SidebarRow.jsx';
import { computeStickyPins, estimateRowHeight } from './rows.js';
import { rowShowsSelection } from './selection.js';
import { useRevealSelection } from './useRevealSelection.js';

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
  // The stuck stack is backed from the top of the scroll area to its lowest row, gaps included.
  const stackBottom = pins.reduce((bottom, pin) => Math.max(bottom,
    pin.top + (measured.get(pin.row.key)?.size ?? estimateRowHeight(pin.row))), 0);

  useRevealSelection(rows, selection, visible, (index) => {
    if (!listRef.current) return false;
    listRef.current.scrollToIndex({ index, align: 'auto' });
    return true;
  });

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
          <div className="sidebar-sticky-backdrop" style={{ height: `calc(${stackBottom}px + var(--sidebar-tree-padding-top))` }} />
          {pins.map((pin) => (
            <div key={pin.row.key} className="sidebar-sticky-pin"
              style={{ top: `calc(${pin.top}px + var(--sidebar-tree-padding-top))`, zIndex: pin.zIndex }}>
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
