import { memo, useLayoutEffect, useRef, useState } from 'react';
import { useStripVisible } from './stripContext.js';

// A name is measured as soon as it shows and again once fonts and the strip's
// width have had time to settle.
const REMEASURE_MS = [50, 200, 500];
const SLACK_PX = 2;

/**
 * A name or title of the strip that may not fit its box: it carries the class
 * `overflowing` while its content is more than 2 px wider than the box.
 */
function OverflowText({ children, className = '' }) {
  const ref = useRef(null);
  const [overflowing, setOverflowing] = useState(false);
  const visible = useStripVisible();

  useLayoutEffect(() => {
    if (!visible) return undefined;
    const measure = () => {
      const node = ref.current;
      if (node) setOverflowing(node.scrollWidth - node.clientWidth > SLACK_PX);
    };
    measure();
    const timers = REMEASURE_MS.map((ms) => setTimeout(measure, ms));
    window.addEventListener('resize', measure);
    return () => {
      timers.forEach(clearTimeout);
      window.removeEventListener('resize', measure);
    };
  }, [visible, children]);

  return (
    <span ref={ref} className={`overflow-text${overflowing ? ' overflowing' : ''} ${className}`.trim()}>
      {children}
    </span>
  );
}

export default memo(OverflowText);
