import { forwardRef, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';

const DEFAULT_ESTIMATE = 52;

/** The nearest scrolling ancestor of an element (below the body), else its parent. */
export function findScrollParent(element) {
  const parent = element?.parentElement ?? null;
  for (let node = parent; node && node !== document.body; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return node;
  }
  return parent;
}

const rowStyle = (start) => ({
  position: 'absolute', top: 0, left: 0, width: '100%', transform: `translateY(${start}px)`,
  willChange: 'transform', contain: 'layout paint',
});

/** A long list that renders only the rows near the visible part of its scrolling element. */
const VirtualList = forwardRef(function VirtualList({
  items, renderItem, getKey, estimateItemHeight = DEFAULT_ESTIMATE, overscan = 5, scrollRef, className = '', style,
  onRangeChange, onVirtualItemsChange,
}, ref) {
  const outerRef = useRef(null);
  const [scrollElement, setScrollElement] = useState(null);
  useLayoutEffect(() => {
    setScrollElement(scrollRef?.current ?? findScrollParent(outerRef.current));
  }, [scrollRef, items.length > 0]); // eslint-disable-line react-hooks/exhaustive-deps
  const estimate = typeof estimateItemHeight === 'function' ? estimateItemHeight : () => estimateItemHeight;
  const estimateRef = useRef(estimate);
  estimateRef.current = estimate;
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scrollElement,
    estimateSize: useCallback((index) => estimateRef.current(index), []),
    overscan,
    getItemKey: getKey ? (index) => getKey(items[index], index) : undefined,
  });
  useImperativeHandle(ref, () => ({
    scrollToIndex: ({ index, align = 'center', behavior = 'auto' }) => virtualizer.scrollToIndex(index, { align, behavior }),
    getVirtualItems: () => virtualizer.getVirtualItems().map(({ index, start, size }) => ({ index, start, size })),
  }), [virtualizer]);
  const virtualItems = virtualizer.getVirtualItems();
  const signature = virtualItems.map((item) => `${item.index}:${item.start}:${item.size}`).join(',');
  const callbacks = useRef({ onRangeChange, onVirtualItemsChange });
  callbacks.current = { onRangeChange, onVirtualItemsChange };
  useEffect(() => {
    const drawn = virtualItems.filter((item) => items[item.index] !== undefined);
    if (drawn.length > 0) {
      callbacks.current.onRangeChange?.({ startIndex: drawn[0].index, endIndex: drawn[drawn.length - 1].index });
    }
    callbacks.current.onVirtualItemsChange?.(drawn.map(({ index, start, size }) => ({ index, start, size })));
  }, [signature]); // eslint-disable-line react-hooks/exhaustive-deps
  if (items.length === 0) return null;
  return (
    <div ref={outerRef} className={`virtual-list ${className}`.trim()} style={{ width: '100%', ...style }}>
      <div className="virtual-list__inner" style={{ height: `${virtualizer.getTotalSize()}px`, position: 'relative' }}>
        {virtualItems.map((item) => {
          const entry = items[item.index];
          if (entry === undefined) return null;
          return (
            <div
              key={item.key}
              ref={virtualizer.measureElement}
              data-index={item.index}
              className="virtual-list__row"
              style={rowStyle(item.start)}
            >
              {renderItem(entry, item.index)}
            </div>
          );
        })}
      </div>
    </div>
  );
});

export default VirtualList;
