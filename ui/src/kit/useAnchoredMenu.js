import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { placeUnderAnchor } from './menuPlacement.js';

/**
 * A menu that follows the control it opened from (`placeUnderAnchor`) while the
 * window resizes or scrolls, and closes on a press outside both. Answers the
 * menu's ref and its position style.
 */
export function useAnchoredMenu(anchorRef, onClose) {
  const menuRef = useRef(null);
  const [place, setPlace] = useState({ left: -9999, top: -9999 });
  useLayoutEffect(() => {
    const follow = () => {
      const anchor = anchorRef.current?.getBoundingClientRect();
      const menu = menuRef.current?.getBoundingClientRect();
      if (anchor && menu) setPlace(placeUnderAnchor(anchor, menu, { width: window.innerWidth, height: window.innerHeight }));
    };
    follow();
    window.addEventListener('resize', follow);
    window.addEventListener('scroll', follow, true);
    return () => {
      window.removeEventListener('resize', follow);
      window.removeEventListener('scroll', follow, true);
    };
  }, [anchorRef]);
  useEffect(() => {
    const onPress = (event) => {
      if (anchorRef.current?.contains(event.target) || menuRef.current?.contains(event.target)) return;
      onClose();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [anchorRef, onClose]);
  return { menuRef, place };
}
