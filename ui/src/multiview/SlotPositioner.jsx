import { useEffect, useRef } from 'react';
import { appZoom } from '../theme/zoom.js';
import { placeholderId } from './layouts.js';

export const POSITION_POLL_MS = 50;

/**
 * Lays a viewer cell over its slot's placeholder in the view that shows it:
 * a fixed wrapper with the placeholder's rectangle (divided by the page zoom)
 * and rounded corners; hidden while the slot is inactive or has no placeholder.
 */
export default function SlotPositioner({ slotId, active, activeView = 'none', onPlaced, children }) {
  const wrapperRef = useRef(null);
  const placedRef = useRef(onPlaced);
  placedRef.current = onPlaced;
  useEffect(() => {
    const wrapper = wrapperRef.current;
    if (!wrapper) return undefined;
    const id = placeholderId(activeView, slotId);
    const overView = activeView === 'guide' || activeView === 'sports';
    let zoom = appZoom();
    let lastKey = null;
    let frame = null;
    let observed = null;
    const hide = () => {
      if (lastKey === 'hidden') return;
      lastKey = 'hidden';
      wrapper.style.display = 'none';
      placedRef.current?.(slotId, null);
    };
    const place = () => {
      const target = document.getElementById(id);
      if (target !== observed) {
        resizes?.disconnect();
        if (target) resizes?.observe(target);
        observed = target;
      }
      if (!active || !target) {
        hide();
        return;
      }
      const rect = target.getBoundingClientRect();
      const values = [rect.left / zoom, rect.top / zoom, rect.width / zoom, rect.height / zoom, zoom];
      const key = values.join('|');
      if (key === lastKey) return;
      lastKey = key;
      const [left, top, width, height] = values;
      Object.assign(wrapper.style, {
        display: 'block',
        left: `${left}px`,
        top: `${top}px`,
        width: `${width}px`,
        height: `${height}px`,
        borderRadius: getComputedStyle(target).borderRadius,
        zIndex: overView ? '1000' : '10',
      });
      placedRef.current?.(slotId, { left: rect.left, top: rect.top, width: rect.width, height: rect.height });
    };
    const soon = () => {
      if (frame !== null) return;
      frame = requestAnimationFrame(() => {
        frame = null;
        place();
      });
    };
    const resizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(soon);
    const onResize = () => {
      zoom = appZoom();
      place();
    };
    place();
    const poll = setInterval(place, POSITION_POLL_MS);
    window.addEventListener('resize', onResize);
    return () => {
      clearInterval(poll);
      if (frame !== null) cancelAnimationFrame(frame);
      resizes?.disconnect();
      window.removeEventListener('resize', onResize);
      placedRef.current?.(slotId, null);
    };
  }, [slotId, active, activeView]);
  return (
    <div ref={wrapperRef} className="hls-absolute-wrapper" data-slot={slotId} style={{ display: 'none' }}>
      {children}
    </div>
  );
}
