import { forwardRef, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { gridColumns, initialGridWidth } from './geometry.js';
import { useScrollMemory } from './scrollMemory.js';

const ROW_OVERSCAN = 4;

/**
 * A grid that renders only the rows of cells near its visible part. Cells
 * are `cellWidth` × `cellHeight` with `gap` between columns and `rowGap`
 * (else `gap`) between rows; with `stretch` the cells widen to fill the row
 * and `heightFor(width)` (when given) gives their height.
 * `renderItem(item, index, width)` draws one. The controller navigation's "scroll to index" of
 * `surface` scrolls that item into view. `scrollKey` keeps the scroll
 * position for the page's lifetime. The handle offers scrollToIndex(index)
 * and the first visible index goes to `onFirstVisible`.
 */
const VodGrid = forwardRef(function VodGrid({
  items, renderItem, getKey, cellWidth, cellHeight: fixedHeight, heightFor, gap = 0, rowGap = gap, stretch = false, surface = 'vod-grid',
  scrollKey = null, onFirstVisible, className = '',
}, ref) {
  const scrollRef = useRef(null);
  const [width, setWidth] = useState(() => initialGridWidth(typeof window === 'undefined' ? 1280 : window.innerWidth));
  useLayoutEffect(() => {
    const node = scrollRef.current;
    if (!node) return undefined;
    const measure = () => {
      if (node.clientWidth > 0) setWidth(node.clientWidth);
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(node);
    return () => observer.disconnect();
  }, []);
  const columns = gridColumns(width, cellWidth, gap);
  const shownWidth = stretch ? Math.max(cellWidth, Math.floor((width - (columns - 1) * gap) / columns)) : cellWidth;
  const cellHeight = heightFor ? heightFor(shownWidth) : fixedHeight;
  const rowCount = Math.ceil(items.length / columns);
  const virtualizer = useVirtualizer({
    count: rowCount,
    getScrollElement: () => scrollRef.current,
    estimateSize: useCallback(() => cellHeight + rowGap, [cellHeight, rowGap]),
    overscan: ROW_OVERSCAN,
    initialRect: { width, height: typeof window === 'undefined' ? 800 : window.innerHeight },
  });
  useEffect(() => {
    virtualizer.measure();
  }, [cellHeight, rowGap, columns, virtualizer]);

  const scrollToIndex = useCallback((index) => {
    if (!(index >= 0) || index >= items.length) return;
    virtualizer.scrollToIndex(Math.floor(index / columns), { align: 'start' });
  }, [virtualizer, columns, items.length]);
  useImperativeHandle(ref, () => ({ scrollToIndex, scrollElement: () => scrollRef.current }), [scrollToIndex]);

  useEffect(() => {
    const onScrollTo = (event) => {
      if (event.detail?.surface !== surface) return;
      const index = Number(event.detail.index);
      if (Number.isInteger(index)) virtualizer.scrollToIndex(Math.floor(index / columns), { align: 'auto' });
    };
    window.addEventListener('kemra:spatial-scroll-to-index', onScrollTo);
    return () => window.removeEventListener('kemra:spatial-scroll-to-index', onScrollTo);
  }, [surface, virtualizer, columns]);

  useScrollMemory(scrollKey, scrollRef, items.length > 0);

  const rows = virtualizer.getVirtualItems();
  const firstRow = rows.find((row) => row.end > (scrollRef.current?.scrollTop ?? 0))?.index ?? 0;
  const first = firstRow * columns;
  const reported = useRef(null);
  useEffect(() => {
    if (reported.current === first) return;
    reported.current = first;
    onFirstVisible?.(first);
  });

  return (
    <div className={`vod-grid-scroller ${className}`.trim()} ref={scrollRef}>
      <div className="vod-grid" style={{ height: `${virtualizer.getTotalSize()}px` }}>
        {rows.map((row) => (
          <div
            key={row.key}
            className="vod-grid__row"
            style={{ transform: `translateY(${row.start}px)`, height: `${cellHeight}px`, gap: `${gap}px` }}
          >
            {items.slice(row.index * columns, row.index * columns + columns).map((item, offset) => {
              const index = row.index * columns + offset;
              return (
                <div key={getKey ? getKey(item, index) : index} className="vod-grid__cell" style={{ width: `${shownWidth}px` }}>
                  {renderItem(item, index, shownWidth)}
                </div>
              );
            })}
          </div>
        ))}
      </div>
    </div>
  );
});

export default VodGrid;
