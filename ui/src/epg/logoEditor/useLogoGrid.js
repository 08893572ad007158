import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { TILE_GAP, gridColumns, gridWindow } from './logoChoices.js';

// Follows an element's size with a ResizeObserver where there is one.
function observeSize(element, measure) {
  measure();
  if (typeof ResizeObserver === 'undefined') return undefined;
  const observer = new ResizeObserver(measure);
  observer.observe(element);
  return () => observer.disconnect();
}

/**
 * The virtual tile grid: which of `count` tiles to draw for the scroll area's
 * offset and height and the grid's width, with the row height measured from
 * the first drawn tile after every drawing.
 */
export function useLogoGrid(count, tileSelector) {
  const scrollRef = useRef(null);
  const [grid, setGrid] = useState(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(0);
  const [width, setWidth] = useState(0);
  const [rowHeight, setRowHeight] = useState(null);

  useLayoutEffect(() => {
    const area = scrollRef.current;
    if (!area) return undefined;
    return observeSize(area, () => {
      setHeight(area.clientHeight);
      setScrollTop(area.scrollTop);
    });
  }, []);

  useLayoutEffect(() => (grid ? observeSize(grid, () => setWidth(grid.clientWidth)) : undefined), [grid]);

  useLayoutEffect(() => {
    const tile = grid?.querySelector(tileSelector);
    if (!tile) return;
    const measured = tile.offsetHeight + TILE_GAP;
    if (measured !== rowHeight) setRowHeight(measured);
  });

  const onScroll = useCallback((event) => setScrollTop(event.currentTarget.scrollTop), []);
  const toTop = useCallback(() => {
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
    setScrollTop(0);
  }, []);

  const columns = gridColumns(width);
  const range = gridWindow({ count, columns, rowHeight, scrollTop, height });
  // The grid's own gap follows each spacer, so a spacer is one gap shorter than its rows.
  const spacer = (rows) => (rows > 0 && rowHeight ? rows * rowHeight - TILE_GAP : 0);
  return {
    scrollRef,
    gridRef: setGrid,
    onScroll,
    toTop,
    columns,
    start: range.firstRow * columns,
    end: Math.min(count, range.lastRow * columns),
    spaceBefore: spacer(range.before),
    spaceAfter: spacer(range.after),
  };
}
