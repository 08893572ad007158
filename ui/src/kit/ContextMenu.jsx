import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { placeMenu } from './menuPlacement.js';
import './contextMenu.css';

// A press inside an open dialog (one the menu opened, say) does not close the menu.
const DIALOG_SELECTOR = '.modal-backdrop, [role="dialog"], [role="alertdialog"]';

/**
 * A menu at the pointer (`position` {x, y}), kept inside the window; Escape
 * or a mouse press outside it calls `onClose`; `onEscape`, when given, takes
 * Escape instead (a menu with fields of its own may clear one first).
 * `hidden` keeps it mounted but unseen, as while one of its dialogs is open.
 */
export default function ContextMenu({
  position, title, onClose, onEscape, hidden = false, className = '', children, label,
}) {
  const menuRef = useRef(null);
  const [place, setPlace] = useState(null);

  useLayoutEffect(() => {
    const node = menuRef.current;
    if (!node) return;
    const rect = node.getBoundingClientRect();
    setPlace(placeMenu(position, { width: rect.width, height: rect.height },
      { width: window.innerWidth, height: window.innerHeight }));
  }, [position, children]);

  useEffect(() => {
    if (hidden) return undefined;
    const onPress = (event) => {
      const target = event.target;
      if (menuRef.current?.contains(target)) return;
      if (target instanceof Element && target.closest(DIALOG_SELECTOR)) return;
      onClose();
    };
    const onKey = (event) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      (onEscape ?? onClose)();
    };
    document.addEventListener('mousedown', onPress, true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [hidden, onClose, onEscape]);

  const style = place
    ? { left: place.left, top: place.top }
    : { left: position.x, top: position.y, visibility: 'hidden' };
  return createPortal(
    <div
      ref={menuRef}
      className={`context-menu ${className}`.trim()}
      role="menu"
      aria-label={label ?? (typeof title === 'string' ? title : undefined)}
      style={hidden ? { ...style, display: 'none' } : style}
      onContextMenu={(event) => event.preventDefault()}
    >
      {title && <div className="context-menu__title">{title}</div>}
      {children}
    </div>,
    document.body,
  );
}

/** One entry: an optional icon before its text; choosing it runs `onSelect`. */
export function MenuItem({ icon, children, onSelect, disabled = false, danger = false, className = '' }) {
  return (
    <button
      type="button"
      role="menuitem"
      className={`context-menu__item${danger ? ' is-danger' : ''} ${className}`.trim()}
      disabled={disabled}
      onClick={onSelect}
    >
      {icon && <span className="context-menu__icon" aria-hidden="true">{icon}</span>}
      <span className="context-menu__text">{children}</span>
    </button>
  );
}

export function MenuSeparator() {
  return <div className="context-menu__separator" role="separator" />;
}
